/*
 * Translates between plain data and the escaped stream, appending to the caller's string in both
 * directions. Encoding keeps no state; decoding carries the escape, DTR and break across calls, so
 * one decoder must see a connection's whole stream in order.
 */
#include "tools/twline/nullmodem_codec.h"

#include <algorithm>

namespace tw::twline {

namespace {

constexpr unsigned char kDtrBit = 0x02;
constexpr unsigned char kBreakBit = 0x04;

}  // namespace

void NullModemEncoder::Data(std::string_view bytes, std::string& out) {
  out.reserve(out.size() + bytes.size());
  for (const char c : bytes) {
    out += c;
    if (static_cast<unsigned char>(c) == kNullModemEscape) out += c;
  }
}

void NullModemEncoder::Data(std::string_view bytes, std::span<const std::size_t> breaksAt,
                            std::string& out) {
  std::size_t from = 0;
  for (std::size_t at : breaksAt) {
    // Places that run backwards or past the end are clamped, so substr stays in range. For "abc"
    // with breaks at 1 and 1: a, break, break, bc.
    at = std::min(std::max(at, from), bytes.size());
    Data(bytes.substr(from, at - from), out);
    out += LineBreak();
    from = at;
  }
  Data(bytes.substr(from), out);
}

NullModemEvents NullModemDecoder::Decode(std::string_view bytes, std::string& out) {
  NullModemEvents events;
  out.reserve(out.size() + bytes.size());
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (!escaped_) {
      if (b == kNullModemEscape) escaped_ = true;
      else out += c;
      continue;
    }
    escaped_ = false;
    if (b == kNullModemEscape) {
      out += c;
      continue;
    }
    const bool dtr = (b & kDtrBit) != 0, brk = (b & kBreakBit) != 0;
    // Only a change counts: FF 02 then FF 00 reports a fall, while a first FF 00 reports none.
    if (dtr_ && !dtr) events.dtrFell = true;
    if (!break_ && brk && !events.breakStarted) {
      events.breakStarted = true;
      events.breakAt = out.size();
    }
    dtr_ = dtr;
    break_ = brk;
  }
  return events;
}

}  // namespace tw::twline
