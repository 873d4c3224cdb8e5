// Telling a calling mailer from a person by the first bytes a caller sends after the banner.
// A mailer announces itself: EMSI with "**EMSI_INQ" (or goes straight to its "**EMSI_DAT"
// packet), YooHoo with the byte 0xF1, TSYNC with 0xAE. Line noise and flow control (CR, LF,
// XON, XOFF, NUL) say nothing and are passed over. The two single-byte signatures count only
// as the first byte that says anything, so a person's CP437 text (0xAE is "«") never reads
// as one; and the first byte that cannot continue a signature (ESC, a letter, a digit)
// decides for a person at once, so nobody types into a wait.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tw {

enum class CallerKind { Undecided, Person, Emsi, YooHoo, Tsync };

class MailerDetector {
 public:
  // Takes one received byte; the verdict once one is reached (later bytes change nothing).
  CallerKind Feed(std::uint8_t byte);
  CallerKind Verdict() const { return verdict_; }

 private:
  CallerKind verdict_ = CallerKind::Undecided;
  bool sawAny_ = false;      // a byte that is not passed over has come
  std::size_t matched_ = 0;  // bytes of "**EMSI_" + INQ/DAT matched so far
  char tail_ = 0;            // 'I' or 'D' once the byte after "**EMSI_" chose the signature
};

// "EMSI", "YooHoo", "TSYNC"; empty for a person.
const char* MailerName(CallerKind kind);

}  // namespace tw
