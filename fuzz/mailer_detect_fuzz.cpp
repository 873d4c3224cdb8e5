// The mailer detector fed anything a caller sends after the banner. A verdict, once given,
// stays; Feed tells the verdict as it stands; and no caller keeps the switch undecided for
// long: after eleven bytes that are not line noise or flow control the verdict is in.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "switch/core/mailer_detect.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tw::MailerDetector detector;
  tw::CallerKind first = tw::CallerKind::Undecided;
  std::size_t said = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    const tw::CallerKind got = detector.Feed(b);
    if (got != detector.Verdict()) std::abort();
    if (first != tw::CallerKind::Undecided && got != first) std::abort();
    if (got != tw::CallerKind::Undecided) first = got;
    if (b != '\r' && b != '\n' && b != 0x11 && b != 0x13 && b != 0) ++said;
    if (said >= 11 && got == tw::CallerKind::Undecided) std::abort();
  }
  if (first != tw::CallerKind::Undecided && tw::MailerName(first) == nullptr) std::abort();
  return 0;
}
