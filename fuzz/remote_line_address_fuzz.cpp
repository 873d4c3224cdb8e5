// The address file of a remote line (./COMn naming rfc2217://HOST:PORT) fed any bytes. An
// accepted file names a host and a port in range, and the address written back reads the
// same; a refused one leaves the address alone and says why in one line of plain text that
// is never longer than a bounded quote of the file allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/remote_line_address.h"

namespace {

void Expect(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const tw::RemoteLineAddress untouched{"untouched", 7};
  tw::RemoteLineAddress address = untouched;
  std::string why;
  if (tw::ParseRemoteLineFile(text, &address, &why)) {
    Expect(!address.host.empty() && address.port >= 1 && address.port <= 65535);
    tw::RemoteLineAddress again;
    std::string whyAgain;
    Expect(tw::ParseRemoteLineFile(tw::RemoteLineUrl(address), &again, &whyAgain));
    Expect(again == address);
  } else {
    Expect(address == untouched);
    Expect(!why.empty() && why.size() < 200);
    for (char c : why) Expect(c >= 0x20 && c < 0x7f);
  }
  return 0;
}
