// The virtual modem's telnet framing of a TCP caller, which takes bytes from anyone who can
// reach its port: any bytes in any split. The split changes nothing (data and answers alike),
// answers stay bounded (no option loops: at most two three-byte answers per request), the
// data is never more than what came in, and on the way back to the caller every IAC is
// doubled.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/twmodem/caller_framing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t step = 1 + data[0] % 16;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

  tw::twmodem::CallerFraming whole(true);
  std::string wholeReply = whole.Opening();
  const std::string wholeData = whole.Receive(bytes, wholeReply);

  tw::twmodem::CallerFraming split(true);
  std::string splitReply = split.Opening();
  std::string splitData;
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    splitData += split.Receive(bytes.substr(at, step), splitReply);
  }
  if (splitData != wholeData || splitReply != wholeReply) std::abort();
  if (wholeData.size() > bytes.size()) std::abort();
  if (wholeReply.size() > 9 + 2 * bytes.size()) std::abort();

  const std::string wire = whole.Send(bytes);
  for (std::size_t i = 0; i < wire.size(); ++i) {
    if (static_cast<std::uint8_t>(wire[i]) != 0xFF) continue;
    if (i + 1 >= wire.size() || static_cast<std::uint8_t>(wire[i + 1]) != 0xFF) std::abort();
    ++i;
  }
  return 0;
}
