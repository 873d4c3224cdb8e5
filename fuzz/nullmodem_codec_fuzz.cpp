// The emulator's null-modem stream, as twline reads it from the emulator's TCP connection
// in reads of any size. The split changes neither the data nor the DTR the DOS side is left
// with, and a DTR fall or a break is found whatever the split; the data is never longer
// than what came in. And data with the line's breaks, encoded towards the emulator, decodes
// back to the same data.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/twline/nullmodem_codec.h"

namespace {

using namespace tw::twline;

void Expect(bool ok) {
  if (!ok) std::abort();
}

struct Decoded {
  std::string data;
  bool dtr = false, dtrFell = false, breakStarted = false;
};

Decoded Decode(std::string_view bytes, std::size_t step) {
  NullModemDecoder decoder;
  Decoded d;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    const std::size_t before = d.data.size();
    const NullModemEvents e = decoder.Decode(bytes.substr(at, step), d.data);
    Expect(!e.breakStarted || (e.breakAt >= before && e.breakAt <= d.data.size()));
    d.dtrFell |= e.dtrFell;
    d.breakStarted |= e.breakStarted;
  }
  d.dtr = decoder.Dtr();
  return d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t step = 1 + data[0] % 7;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const Decoded whole = Decode(bytes, bytes.size() + 1);
  const Decoded split = Decode(bytes, step);
  Expect(whole.data == split.data && whole.dtr == split.dtr);
  Expect(whole.dtrFell == split.dtrFell && whole.breakStarted == split.breakStarted);
  Expect(whole.data.size() <= bytes.size());

  // Towards the emulator: a break before each byte 0x42, then back again. The breaks are
  // control pairs (bit 2 and back), the data comes out as it went in.
  std::vector<std::size_t> breaks;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == 0x42) breaks.push_back(i);
  std::string wire;
  NullModemEncoder::Data(bytes, breaks, wire);
  const Decoded back = Decode(wire, step);
  Expect(back.data == bytes);
  Expect(back.breakStarted == !breaks.empty());
  return 0;
}
