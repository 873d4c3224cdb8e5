/*
 * Matches a caller's bytes one at a time against the mailer signatures, keeping its place between
 * calls, so a signature may arrive in pieces.
 */
#include "switch/core/mailer_detect.h"

namespace tw {

namespace {

constexpr char kEmsiLead[] = "**EMSI_";
constexpr std::size_t kEmsiLeadLength = sizeof kEmsiLead - 1;
constexpr char kInq[] = "INQ";
constexpr char kDat[] = "DAT";

bool PassedOver(std::uint8_t c) {
  return c == '\r' || c == '\n' || c == 0x11 || c == 0x13 || c == 0x00;
}

// Folds only a to z, so "**emsi_inq" matches too and bytes above 0x7F stay as they are.
char Upper(std::uint8_t c) {
  return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
}

}  // namespace

CallerKind MailerDetector::Feed(std::uint8_t byte) {
  if (verdict_ != CallerKind::Undecided || PassedOver(byte)) return verdict_;
  const bool first = !sawAny_;
  sawAny_ = true;
  if (first && byte == 0xF1) return verdict_ = CallerKind::YooHoo;
  if (first && byte == 0xAE) return verdict_ = CallerKind::Tsync;
  const char c = Upper(byte);
  if (matched_ < kEmsiLeadLength) {
    if (c != kEmsiLead[matched_]) return verdict_ = CallerKind::Person;
    ++matched_;
    return verdict_;
  }
  // With the seven lead bytes matched, a matched_ of 8 gives 1: the N of INQ or the A of DAT.
  const std::size_t at = matched_ - kEmsiLeadLength;  // 0..2 within INQ or DAT
  if (at == 0) {
    if (c != 'I' && c != 'D') return verdict_ = CallerKind::Person;
    // Kept for the next two calls, which must follow the same word: "IAT" fails at its A.
    tail_ = c;
  } else if (c != (tail_ == 'I' ? kInq : kDat)[at]) {
    return verdict_ = CallerKind::Person;
  }
  if (++matched_ == kEmsiLeadLength + 3) verdict_ = CallerKind::Emsi;
  return verdict_;
}

const char* MailerName(CallerKind kind) {
  switch (kind) {
    case CallerKind::Emsi: return "EMSI";
    case CallerKind::YooHoo: return "YooHoo";
    case CallerKind::Tsync: return "TSYNC";
    default: return "";
  }
}

}  // namespace tw
