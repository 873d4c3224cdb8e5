/*
 * Translates between a Telnet client and a virtual serial line. Receive feeds the negotiator,
 * which calls back into OnData, OnOption and OnSubnegotiation; these queue events for the caller
 * and append answers to wire_. In the other direction SendData, SetModemLines, NotifyBreak and
 * PauseClient append to the same wire_, which the caller has to drain with TakeWire after either
 * kind of call. Data sent while the client has suspended output waits in held_ and joins wire_ on
 * resume, whereas replies and notices are never held back.
 */
#include "tools/twmodem/rfc2217_server.h"

#include <algorithm>
#include <iterator>

namespace tw::twmodem {

using namespace rfc2217;

namespace {

constexpr telnet::OptionPolicy kPolicy[] = {
    {telnet::kBinary, true, true},
    {telnet::kComPortOption, true, true},
};

// SET-CONTROL values come in groups: a query, then the settings. The first setting of an
// on/off group is "on".
struct ControlGroup {
  std::uint8_t query;  // 255: the group has no query of its own
  std::uint8_t first;
  std::uint8_t last;
  int slot;
  bool reported;  // a change becomes an event
  ComEvent::Kind kind;
};
// The first two rows share slot 0, so a flow query answers with whichever flow setting came last,
// from either range.
constexpr ControlGroup kControlGroups[] = {
    {kFlowQuery, kFlowNone, kFlowHardware, 0, false, ComEvent::Kind::Unknown},
    {255, kFlowDcd, kFlowDsr, 0, false, ComEvent::Kind::Unknown},  // flow by DCD, DTR, DSR
    {kBreakQuery, kBreakOn, kBreakOff, 1, true, ComEvent::Kind::Break},
    {kDtrQuery, kDtrOn, kDtrOff, 2, true, ComEvent::Kind::Dtr},
    {kRtsQuery, kRtsOn, kRtsOff, 3, true, ComEvent::Kind::Rts},
    {kInboundFlowQuery, kInboundFlowNone, kInboundFlowHardware, 4, false,
     ComEvent::Kind::Unknown},
};

// SET-DATASIZE, SET-PARITY, SET-STOPSIZE: kAskSetting asks, a value in range sets.
struct SettingRule {
  std::uint8_t code;
  std::uint8_t low;
  std::uint8_t high;
  ComEvent::Kind kind;
};
// Setting indexes this table by code minus the first row's code, so the rows must stay in
// consecutive code order and match its fields array.
constexpr SettingRule kSettings[] = {
    {kSetDataSize, kDataSizeLeast, kDataSizeMost, ComEvent::Kind::DataSize},
    {kSetParity, kParityNone, kParitySpace, ComEvent::Kind::Parity},
    {kSetStopSize, kStopBits1, kStopBits1Half, ComEvent::Kind::StopSize},
};

// Which lines carry a delta bit, and which bit.
constexpr std::uint8_t kDeltas[][2] = {
    {kModemDcd, kModemDeltaDcd}, {kModemDsr, kModemDeltaDsr}, {kModemCts, kModemDeltaCts}};

std::uint8_t U8(char c) { return static_cast<std::uint8_t>(c); }

}  // namespace

// A size of 1 or 4 is checked before run is called, which is what lets the handlers read value[0]
// without a test of their own.
struct Rfc2217Server::Command {
  std::uint8_t code;
  int size;  // value bytes, -1 any
  Run run;
};

Rfc2217Server::Rfc2217Server(bool dtr, std::string signature)
    : negotiator_(kPolicy), signature_(std::move(signature)) {
  // Slot 2 is the DTR group in kControlGroups. Seeding it queues no event, and a client that then
  // asks for the same state causes none either.
  control_[2] = dtr ? kDtrOn : kDtrOff;
}

std::vector<ComEvent> Rfc2217Server::Receive(std::string_view wire) {
  negotiator_.Feed(wire, *this, wire_);
  std::vector<ComEvent> out;
  out.swap(events_);
  return out;
}

void Rfc2217Server::Push(ComEvent::Kind kind, std::uint32_t value, std::string text) {
  events_.push_back({kind, value, std::move(text)});
}

void Rfc2217Server::OnData(std::string_view bytes) {
  // Only neighbouring data is merged. Data "ab", a DTR drop, then "c" stays three events, so the
  // caller sees the drop between the right bytes.
  if (!events_.empty() && events_.back().kind == ComEvent::Kind::Data) {
    events_.back().text += bytes;
  } else {
    Push(ComEvent::Kind::Data, 0, std::string(bytes));
  }
}

void Rfc2217Server::OnOption(std::uint8_t option, bool, bool enabled) {
  // The option can come on in each direction separately; announced_ lets only the first one queue
  // the event and send the initial modem state.
  if (option != telnet::kComPortOption || !enabled || announced_) return;
  announced_ = true;
  Push(ComEvent::Kind::ComPortOn);
  Notify(0);
}

bool Rfc2217Server::ComPortEnabled() const {
  return negotiator_.RemoteEnabled(telnet::kComPortOption) ||
         negotiator_.LocalEnabled(telnet::kComPortOption);
}

bool Rfc2217Server::Binary() const {
  return negotiator_.RemoteEnabled(telnet::kBinary) && negotiator_.LocalEnabled(telnet::kBinary);
}

void Rfc2217Server::OnSubnegotiation(std::uint8_t option, std::string_view body) {
  static constexpr Command kCommands[] = {
      {kSignature, -1, &Rfc2217Server::Signature},
      {kSetBaudRate, 4, &Rfc2217Server::BaudRate},
      {kSetDataSize, 1, &Rfc2217Server::Setting},
      {kSetParity, 1, &Rfc2217Server::Setting},
      {kSetStopSize, 1, &Rfc2217Server::Setting},
      {kSetControl, 1, &Rfc2217Server::Control},
      {kNotifyLineState, -1, &Rfc2217Server::Ignore},
      {kNotifyModemState, -1, &Rfc2217Server::Ignore},
      {kFlowControlSuspend, -1, &Rfc2217Server::Suspend},
      {kFlowControlResume, -1, &Rfc2217Server::Suspend},
      {kSetLineStateMask, 1, &Rfc2217Server::Mask},
      {kSetModemStateMask, 1, &Rfc2217Server::Mask},
      {kPurgeData, 1, &Rfc2217Server::Purge},
  };
  if (option != telnet::kComPortOption || body.empty()) return;
  std::uint8_t code = U8(body[0]);
  std::string_view value = body.substr(1);
  const Command* c = std::find_if(std::begin(kCommands), std::end(kCommands),
                                  [code](const Command& k) { return k.code == code; });
  // An unlisted code or a value of the wrong length gets no reply on the wire, just an Unknown
  // event carrying the code.
  if (c == std::end(kCommands) ||
      (c->size >= 0 && value.size() != static_cast<std::size_t>(c->size))) {
    Push(ComEvent::Kind::Unknown, code);
    return;
  }
  (this->*(c->run))(code, value);
}

void Rfc2217Server::Reply(std::uint8_t code, std::string_view value) {
  std::string body(1, static_cast<char>(ServerCode(code)));
  body += value;
  wire_ += telnet::Subnegotiation(telnet::kComPortOption, body);
}

void Rfc2217Server::Signature(std::uint8_t code, std::string_view value) {
  // An empty value is the client asking for our signature; otherwise it is telling us its own.
  if (value.empty()) {
    Reply(code, signature_);
  } else {
    Push(ComEvent::Kind::Signature, 0, std::string(value));
  }
}

void Rfc2217Server::BaudRate(std::uint8_t code, std::string_view value) {
  std::uint32_t asked = 0;
  // The rate comes most significant byte first: 00 00 25 80 builds up to 0x25, then 0x2580, which
  // is 9600. The reply below sends the rate in force in the same order.
  for (char c : value) asked = (asked << 8) | U8(c);
  if (asked != kAskSetting) {
    baud_ = asked;
    Push(ComEvent::Kind::BaudRate, baud_);
  }
  const char now[4] = {static_cast<char>(baud_ >> 24), static_cast<char>(baud_ >> 16),
                       static_cast<char>(baud_ >> 8), static_cast<char>(baud_)};
  Reply(code, std::string_view(now, 4));
}

void Rfc2217Server::Setting(std::uint8_t code, std::string_view value) {
  std::uint8_t* fields[] = {&dataSize_, &parity_, &stopSize_};
  const SettingRule& rule = kSettings[code - kSettings[0].code];
  std::uint8_t& field = *fields[code - kSettings[0].code];
  std::uint8_t asked = U8(value[0]);
  // A query or an out-of-range value changes nothing, and the reply then tells the client the
  // value still in force.
  if (asked >= rule.low && asked <= rule.high && asked != field) {
    field = asked;
    Push(rule.kind, field);
  }
  Reply(code, std::string(1, static_cast<char>(field)));
}

void Rfc2217Server::Control(std::uint8_t code, std::string_view value) {
  std::uint8_t asked = U8(value[0]);
  for (const ControlGroup& g : kControlGroups) {
    if (asked == g.query) {
      Reply(code, std::string(1, static_cast<char>(control_[g.slot])));
      return;
    }
    if (asked >= g.first && asked <= g.last) {
      // Asking for kDtrOn when slot 2 already holds it is acknowledged but queues no event; coming
      // from kDtrOff it also queues Dtr with value 1.
      bool changed = control_[g.slot] != asked;
      control_[g.slot] = asked;
      if (g.reported && changed) Push(g.kind, asked == g.first ? 1u : 0u);
      Reply(code, std::string(1, static_cast<char>(asked)));
      return;
    }
  }
  Push(ComEvent::Kind::Unknown, code);
}

void Rfc2217Server::Suspend(std::uint8_t code, std::string_view) {
  suspended_ = code == kFlowControlSuspend;
  if (!suspended_) {
    // held_ keeps the bytes unescaped, so they are escaped here, once, and go out ahead of later
    // data.
    telnet::AppendEscaped(wire_, held_);
    held_.clear();
  }
}

void Rfc2217Server::Mask(std::uint8_t code, std::string_view value) {
  std::uint8_t mask = U8(value[0]);
  // The acknowledgement goes first, so the client knows the new mask is in force before Notify
  // reports the lines under it.
  Reply(code, value);
  if (code == kSetLineStateMask) {
    lineMask_ = mask;
    return;
  }
  modemMask_ = mask;
  Push(ComEvent::Kind::ModemMask, mask);
  Notify(0);
}

void Rfc2217Server::Purge(std::uint8_t code, std::string_view value) {
  std::uint8_t which = U8(value[0]);
  if (which < kPurgeReceive || which > kPurgeBoth) {
    Push(ComEvent::Kind::Unknown, code);
    return;
  }
  // Data for the client not yet on the wire is ours to drop; the rest is already gone.
  if (which != kPurgeReceive) held_.clear();
  Push(ComEvent::Kind::Purge, which);
  Reply(code, value);
}

// Takes the notification codes a client has no need to send, so that they do not end up as Unknown
// events.
void Rfc2217Server::Ignore(std::uint8_t, std::string_view) {}

void Rfc2217Server::SendData(std::string_view data) {
  if (suspended_) {
    held_ += data;
  } else {
    telnet::AppendEscaped(wire_, data);
  }
}

void Rfc2217Server::SetModemLines(bool dcd, bool cts, bool dsr) {
  std::uint8_t now = static_cast<std::uint8_t>((dcd ? kModemDcd : 0) | (cts ? kModemCts : 0) |
                                               (dsr ? kModemDsr : 0));
  // If DCD rises while CTS and DSR stay up, changed holds kModemDcd alone and deltas becomes
  // kModemDeltaDcd.
  std::uint8_t changed = now ^ lines_;
  if (changed == 0) return;
  // Stored before Notify, which reads lines_, and stored even while the option is off, so the
  // first announcement shows the current lines.
  lines_ = now;
  std::uint8_t deltas = 0;
  for (const auto& d : kDeltas) {
    if (changed & d[0]) deltas |= d[1];
  }
  // Only changes in lines the client watches are worth a notification.
  if (((changed | deltas) & modemMask_) != 0) Notify(deltas);
}

void Rfc2217Server::Notify(std::uint8_t deltas) {
  if (!ComPortEnabled()) return;
  // The delta bits go into this one message and are not remembered. If the mask leaves no bit set,
  // nothing is sent.
  std::uint8_t value = static_cast<std::uint8_t>((lines_ | deltas) & modemMask_);
  if (value == 0) return;
  Reply(kNotifyModemState, std::string(1, static_cast<char>(value)));
}

// While the client has paused our output, the notice goes ahead of the data held back.
void Rfc2217Server::NotifyBreak() {
  // lineMask_ starts at 0, so breaks go unreported until the client sets a line-state mask.
  if (!ComPortEnabled() || !(lineMask_ & kLineBreak)) return;
  Reply(kNotifyLineState, std::string(1, static_cast<char>(kLineBreak)));
}

bool Rfc2217Server::PauseClient(bool pause) {
  // Before the option is on, clientPaused_ stays as it was, so the same request can still take
  // effect later.
  if (pause == clientPaused_ || !ComPortEnabled()) return false;
  clientPaused_ = pause;
  const std::uint8_t code = ServerCode(pause ? kFlowControlSuspend : kFlowControlResume);
  wire_ += telnet::Subnegotiation(telnet::kComPortOption, std::string(1, static_cast<char>(code)));
  return true;
}

std::string Rfc2217Server::TakeWire() {
  std::string out;
  // The swap empties wire_, so each byte is handed out once and the caller must send all it
  // receives.
  out.swap(wire_);
  return out;
}

}  // namespace tw::twmodem
