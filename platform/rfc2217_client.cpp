/*
 * Turns bytes from a remote serial server into line data, break positions and telnet replies, and
 * builds the wire bytes that set up and drive that line. Take lends its result to the handlers
 * through out_ and feeds the negotiator, which calls back into them; they append to that result
 * and update the state the accessors read. Nothing is sent from here: a returned string takes
 * effect only when the caller writes it out, in order. Control commands stay empty until
 * COM-PORT-OPTION is on, and OnOption then sends what was held back.
 */
#include "platform/rfc2217_client.h"

#include <algorithm>

#include "platform/rfc2217.h"

namespace tw {

using namespace telnet;
using namespace rfc2217;

namespace {

constexpr char kOurSignature[] = "Tarnwick";
// Notifications for DCD and CTS and for their changes.
constexpr std::uint8_t kModemStateMask = kModemDcd | kModemCts | kModemDeltaDcd | kModemDeltaCts;

// BINARY both ways, COM-PORT-OPTION from our side only: we are no server.
constexpr OptionPolicy kOptions[] = {
    {kBinary, true, true},
    {kComPortOption, true, false},
};

// The longest busy notice looked for: a PID and a process name fit many times over.
constexpr std::size_t kMaxBusyLine = 200;

// Built by length, not as a C string, because zero is an ordinary value here: kSignature is 0, and
// so are the high bytes of most baud rates.
std::string Bytes(std::initializer_list<std::uint8_t> bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

Rfc2217Client::Rfc2217Client()
    : negotiator_(kOptions, kMaxSubnegotiation, StreamDecoder::BrokenSub::kDropped) {}

std::string Rfc2217Client::Opening() {
  std::string wire;
  negotiator_.Offer(kWill, kBinary, wire);
  negotiator_.Offer(kDo, kBinary, wire);
  negotiator_.Offer(kWill, kComPortOption, wire);
  return wire;
}

std::string Rfc2217Client::EncodeData(std::uint8_t byte) {
  return byte == kIac ? Bytes({kIac, kIac}) : Bytes({byte});
}

std::string Rfc2217Client::EncodeData(const std::uint8_t* bytes, std::size_t n) {
  return telnet::Escape(std::string_view(reinterpret_cast<const char*>(bytes), n));
}

std::string Rfc2217Client::Command(std::uint8_t command, std::uint8_t value) {
  return Subnegotiation(kComPortOption, Bytes({command, value}));
}

Rfc2217Client::SettingsAnswer Rfc2217Client::Expected(const LineSettings& s) {
  // Indexed by the numeric value of s.parity, so the order must follow that enum. It is not the
  // wire's order, where odd is 2 and even is 3.
  static constexpr std::uint8_t kParities[] = {kParityNone, kParityEven, kParityOdd, kParityMark,
                                               kParitySpace};
  // Any data size but 7 becomes 8, and any stop size but 2 becomes 1.
  return {s.baud, static_cast<std::uint8_t>(s.dataBits == 7 ? 7 : 8),
          kParities[static_cast<int>(s.parity)],
          s.stopBits == 2 ? kStopBits2 : kStopBits1};
}

// Unlike Control, this neither checks that COM-PORT-OPTION is on nor remembers what was sent. A
// baud of 115200 is 0x0001C200 and goes out as 00 01 C2 00.
std::string Rfc2217Client::SettingsCommands(const LineSettings& settings) {
  const SettingsAnswer want = Expected(settings);
  const std::uint32_t b = want.baud;
  return Subnegotiation(kComPortOption,
                        Bytes({kSetBaudRate, static_cast<std::uint8_t>(b >> 24),
                               static_cast<std::uint8_t>(b >> 16), static_cast<std::uint8_t>(b >> 8),
                               static_cast<std::uint8_t>(b)})) +
         Command(kSetDataSize, want.dataSize) + Command(kSetParity, want.parity) +
         Command(kSetStopSize, want.stopSize);
}

std::string Rfc2217Client::Control(Sent& line, Sent want, std::uint8_t onValue,
                                   std::uint8_t offValue) {
  if (!ComPortEnabled() || line == want) return {};
  // Recorded as sent before the caller has written anything: if the returned bytes are thrown
  // away, a repeat of the same call yields nothing.
  line = want;
  return Command(kSetControl, want == Sent::kOn ? onValue : offValue);
}

std::string Rfc2217Client::RaiseDtrRts() {
  return Control(dtr_, Sent::kOn, kDtrOn, kDtrOff) + Control(rts_, Sent::kOn, kRtsOn, kRtsOff);
}

std::string Rfc2217Client::DropDtr() { return Control(dtr_, Sent::kOff, kDtrOn, kDtrOff); }

std::string Rfc2217Client::ReportBreaks() {
  // Remembered even when the command can go out now, so that OnOption repeats it at each later
  // agreement.
  reportBreaks_ = true;
  return ComPortEnabled() ? Command(kSetLineStateMask, kLineBreak) : std::string();
}

void Rfc2217Client::OnRequest(std::uint8_t, std::uint8_t) { prefaceOver_ = true; }

void Rfc2217Client::OnOption(std::uint8_t option, bool local, bool enabled) {
  if (option != kComPortOption || !local) return;
  if (enabled) {
    agreed_ = true;
    // RaiseDtrRts yields bytes only if the negotiator already counts the option as on when it
    // calls here. Both lines are raised at agreement whether or not the caller asked before.
    out_->reply += Command(kSetModemStateMask, kModemStateMask) + RaiseDtrRts();
    if (reportBreaks_) out_->reply += Command(kSetLineStateMask, kLineBreak);
  } else {
    dtr_ = rts_ = Sent::kUnknown;
  }
}

void Rfc2217Client::OnSubnegotiation(std::uint8_t option, std::string_view body) {
  // Set ahead of the checks below, so even an empty or foreign subnegotiation ends the search for
  // a busy notice.
  prefaceOver_ = true;
  if (body.empty() || option != kComPortOption) return;
  std::string& reply = out_->reply;
  const std::uint8_t command = static_cast<std::uint8_t>(body[0]);
  // A missing value reads as 0, so the cases that use it test the body's size first; otherwise a
  // bare command would pass for a real 0.
  const std::uint8_t value = body.size() > 1 ? static_cast<std::uint8_t>(body[1]) : 0;
  switch (command) {
    case ServerCode(kNotifyModemState):
      if (body.size() > 1) lines_ = {(value & kModemDcd) != 0, (value & kModemCts) != 0};
      modemStateKnown_ = modemStateKnown_ || body.size() > 1;
      break;
    case ServerCode(kNotifyLineState):
      // The break's place is the count of data bytes decoded so far in this Take: after "AB" it is
      // 2, before whatever follows.
      if (body.size() > 1 && (value & kLineBreak)) out_->breaks.push_back(out_->data.size());
      break;
    case ServerCode(kSetBaudRate):
      // Only an answer of the exact length counts; a malformed one leaves the last answer
      // standing. Each byte is made unsigned before it is widened, or one of 0x80 and up could
      // spread its sign over the higher bytes.
      if (body.size() == 5)
        settingsHeard_.baud = static_cast<std::uint32_t>(static_cast<std::uint8_t>(body[1])) << 24 |
                              static_cast<std::uint32_t>(static_cast<std::uint8_t>(body[2])) << 16 |
                              static_cast<std::uint32_t>(static_cast<std::uint8_t>(body[3])) << 8 |
                              static_cast<std::uint8_t>(body[4]);
      break;
    case ServerCode(kSetDataSize):
      if (body.size() == 2) settingsHeard_.dataSize = value;
      break;
    case ServerCode(kSetParity):
      if (body.size() == 2) settingsHeard_.parity = value;
      break;
    case ServerCode(kSetStopSize):
      if (body.size() == 2) settingsHeard_.stopSize = value;
      break;
    case ServerCode(kFlowControlSuspend):
      suspended_ = true;
      break;
    case ServerCode(kFlowControlResume):
      suspended_ = false;
      break;
    case ServerCode(kSignature):
      // An empty signature from the far end asks for ours.
      if (body.size() == 1)
        reply += Subnegotiation(kComPortOption, Bytes({kSignature}) + kOurSignature);
      break;
    default:
      break;  // the far end's answers to our commands, and anything else: nothing to do
  }
}

[[gnu::hot]] void Rfc2217Client::OnData(std::string_view bytes) {
  if (!agreed_) {
    // Stops at one past the limit, enough for EarlyFlood to hold without the count ever wrapping.
    // The piece that crosses the limit is dropped whole: after 65536 bytes, one more makes 65537
    // and is not kept.
    earlyData_ = std::min(earlyData_ + bytes.size(), kMaxEarlyData + 1);
    if (EarlyFlood()) return;
  }
  // Added before the search for a notice, so the text of a busy notice also reaches the caller as
  // data.
  out_->data += bytes;
  if (prefaceOver_ || !busy_.empty() || preface_.size() > kMaxBusyLine) return;
  preface_ += bytes;
  constexpr std::string_view kBusy = "BUSY: ";
  // Compares only as much of the prefix as has arrived: "BU" still matches and waits for more,
  // while "BA" ends the search.
  if (preface_.compare(0, kBusy.size(), kBusy.substr(0, preface_.size())) != 0) {
    prefaceOver_ = true;  // data that is no notice: stop looking
    return;
  }
  const std::size_t end = preface_.find("\r\n");
  // With "BUSY: held" and CR LF, end is 10 and the four characters from 6 are kept. A notice
  // without text leaves busy_ empty.
  if (end != std::string::npos && end > kBusy.size())
    busy_ = preface_.substr(kBusy.size(), end - kBusy.size());
}

[[gnu::hot]] Rfc2217Client::Received Rfc2217Client::Take(const std::uint8_t* bytes, std::size_t n) {
  Received out;
  // The handlers write through out_ unchecked, so the negotiator may be fed only between these two
  // assignments; the pointer is cleared because out belongs to this call.
  out_ = &out;
  negotiator_.Feed(std::string_view(reinterpret_cast<const char*>(bytes), n), *this, out.reply);
  out_ = nullptr;
  return out;
}

}  // namespace tw
