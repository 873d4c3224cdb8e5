// The terminal key decoder fed any bytes in any split. What comes out is always whole PC
// keys (an extended key is 0 and a scan code that is not 0; no ordinary key is 0), nothing is
// held after the timeout, and the split of the bytes into reads changes nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/key_decoder.h"

namespace {

std::string Drain(tw::KeyDecoder& d) {
  std::string keys;
  while (d.HasKey()) keys += static_cast<char>(d.TakeKey());
  return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte sets the read size for the split run.
  const std::size_t step = 1 + data[0] % 8;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  tw::KeyDecoder whole;
  whole.Feed(bytes);
  whole.Timeout();
  const std::string keys = Drain(whole);
  if (whole.Pending()) std::abort();

  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != 0) continue;
    if (i + 1 >= keys.size() || keys[i + 1] == 0) std::abort();  // a key cut in half
    ++i;
  }

  tw::KeyDecoder split;
  std::string splitKeys;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    split.Feed(bytes.substr(at, step));
    splitKeys += Drain(split);
  }
  split.Timeout();
  splitKeys += Drain(split);
  if (splitKeys != keys) std::abort();
  return 0;
}
