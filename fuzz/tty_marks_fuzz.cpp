// The tty's marked input (PARMRK) decoded, as a line reads it from the driver in reads of any
// size. The split changes nothing; the data is never longer than what came in; every break
// falls inside the data, in order. And the marks a driver makes for any data and breaks
// decode back to exactly that data and those breaks.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/tty_marks.h"

namespace {

void Expect(bool ok) {
  if (!ok) std::abort();
}

struct Decoded {
  std::string data;
  std::vector<std::size_t> breaks;
};

Decoded Decode(const std::uint8_t* bytes, std::size_t n, std::size_t step) {
  tw::linux_platform::TtyMarkDecoder decoder;
  Decoded d;
  for (std::size_t at = 0; at < n; at += step)
    decoder.Decode(bytes + at, std::min(step, n - at), d.data, d.breaks);
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t step = 1 + data[0] % 7;
  const Decoded whole = Decode(data + 1, size - 1, size);
  const Decoded split = Decode(data + 1, size - 1, step);
  Expect(whole.data == split.data && whole.breaks == split.breaks);
  Expect(whole.data.size() <= size - 1);
  for (std::size_t i = 0; i < whole.breaks.size(); ++i) {
    Expect(whole.breaks[i] <= whole.data.size());
    Expect(i == 0 || whole.breaks[i - 1] <= whole.breaks[i]);
  }

  // As the driver marks: the input's bytes as data, a break before each byte 0x42.
  std::string marked;
  std::vector<std::size_t> breaks;
  std::string plain;
  for (std::size_t i = 1; i < size; ++i) {
    const auto b = static_cast<char>(data[i]);
    if (data[i] == 0x42) {
      breaks.push_back(plain.size());
      marked += std::string("\xFF\x00\x00", 3);
    }
    plain += b;
    marked += b;
    if (data[i] == 0xFF) marked += b;
  }
  const Decoded back = Decode(reinterpret_cast<const std::uint8_t*>(marked.data()),
                              marked.size(), step);
  Expect(back.data == plain && back.breaks == breaks);
  return 0;
}
