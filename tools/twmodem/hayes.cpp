/*
 * Runs the modem's side of a Hayes command line as a state machine that does no I/O of its own.
 * Bytes from the DTE enter at FromDte and, by state_, become call data, command characters or an
 * abort; a finished line is run through the kCommands table. Whatever follows (text for the DTE,
 * data for the caller, a number to dial, a request to drop the call) gathers in out_ until the
 * host collects it with TakeOutput. The host also reports line events and calls Tick when
 * NextDeadline falls due, since rings, carrier timeouts and the escape to command mode happen
 * there.
 */
#include "tools/twmodem/hayes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>

namespace tw::twmodem {

namespace {

// Characters past this length are echoed but not stored; the line end still runs what was kept.
constexpr std::size_t kLineLimit = 255;

// Factory S-registers other than 0; S7 comes from the modem's configuration.
constexpr std::uint8_t kFactoryRegisters[][2] = {
    {2, 43},   // escape character '+'
    {3, 13},   // line end, CR
    {4, 10},   // line feed
    {5, 8},    // backspace
    {6, 2},    // dial tone wait, seconds
    {8, 2},    // comma pause, seconds
    {9, 6},    // carrier detect time, tenths
    {10, 14},  // carrier loss time, tenths
    {11, 95},  // tone spacing, ms
    {12, 50},  // escape guard time, fiftieths of a second
};

struct ResultText {
  ResultCode code;
  std::string_view text;
};
constexpr ResultText kResults[] = {
    {ResultCode::Ok, "OK"},
    {ResultCode::Connect, "CONNECT"},
    {ResultCode::Ring, "RING"},
    {ResultCode::NoCarrier, "NO CARRIER"},
    {ResultCode::Error, "ERROR"},
    {ResultCode::NoDialtone, "NO DIALTONE"},
    {ResultCode::Busy, "BUSY"},
    {ResultCode::NoAnswer, "NO ANSWER"},
};

// Numeric CONNECT codes by line rate; a rate not listed reports plain CONNECT (1).
constexpr unsigned kRateCodes[][2] = {
    {300, 1},    {1200, 5},   {2400, 10},  {4800, 11},  {9600, 12},  {7200, 13},
    {12000, 14}, {14400, 15}, {19200, 16}, {38400, 17}, {57600, 18}, {115200, 19},
    {16800, 20}, {21600, 21}, {24000, 22}, {26400, 23}, {28800, 24}, {31200, 25},
    {33600, 26},
};

// Uses the leading digits alone, so "14400" and "14400/ARQ" both give 15. The early return keeps
// value far below overflow; an empty rate leaves it 0, which matches no row.
int RateCode(std::string_view rate) {
  unsigned value = 0;
  std::size_t i = 0;
  for (; i < rate.size() && std::isdigit(static_cast<unsigned char>(rate[i])); ++i) {
    value = value * 10 + static_cast<unsigned>(rate[i] - '0');
    if (value > 1000000) return 1;
  }
  for (const auto& r : kRateCodes) {
    if (r[0] == value) return static_cast<int>(r[1]);
  }
  return 1;
}

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// A command line (after AT) that does nothing but hang up: H or H0, spaces aside.
bool HangUpOnly(std::string_view line) {
  std::string commands;
  for (char c : line)
    if (c != ' ') commands += Upper(c);
  return commands == "H" || commands == "H0";
}

// Reads a decimal number off the front of text; -1 when there is none.
long TakeNumber(std::string_view& text) {
  long value = -1;
  while (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
    value = (value < 0 ? 0 : value) * 10 + (text[0] - '0');
    // The cap stops overflow while the loop goes on eating digits, so none is left to be read as
    // the next command. It lies above every limit the callers check, so a capped number is still
    // refused.
    if (value > 100000) value = 100000;
    text.remove_prefix(1);
  }
  return value;
}

}  // namespace

// Each row holds the name, how the argument is read, the largest number accepted and the handler.
// The limit counts for Arg::Number alone: E2 is an ERROR before CmdEcho runs, while D and S parse
// rest_ themselves.
const HayesModem::Command HayesModem::kCommands[] = {
    {"A", Arg::Number, 0, &HayesModem::CmdAnswer},
    {"B", Arg::Number, 1, &HayesModem::CmdAccept},
    {"D", Arg::Rest, 0, &HayesModem::CmdDial},
    {"E", Arg::Number, 1, &HayesModem::CmdEcho},
    {"H", Arg::Number, 1, &HayesModem::CmdHook},
    {"I", Arg::Number, 9, &HayesModem::CmdIdentify},
    {"L", Arg::Number, 3, &HayesModem::CmdAccept},
    {"M", Arg::Number, 3, &HayesModem::CmdSpeaker},
    {"O", Arg::Number, 1, &HayesModem::CmdOnline},
    {"Q", Arg::Number, 1, &HayesModem::CmdQuiet},
    {"S", Arg::Register, 0, &HayesModem::CmdRegister},
    {"V", Arg::Number, 1, &HayesModem::CmdVerbose},
    {"X", Arg::Number, 4, &HayesModem::CmdExtended},
    {"Z", Arg::Number, 1, &HayesModem::CmdReset},
    {"&C", Arg::Number, 1, &HayesModem::CmdDcdMode},
    {"&D", Arg::Number, 3, &HayesModem::CmdDtrMode},
    {"&F", Arg::Number, 0, &HayesModem::CmdFactory},
    {"&K", Arg::Number, 6, &HayesModem::CmdAccept},
    {"&R", Arg::Number, 2, &HayesModem::CmdAccept},
    {"&S", Arg::Number, 1, &HayesModem::CmdAccept},
    {"&W", Arg::Number, 1, &HayesModem::CmdStore},
};

// The wait is clamped to 255 because it becomes S7, a single byte. stored_ starts as the factory
// profile, so a Z before any &W has something to restore.
HayesModem::HayesModem(unsigned carrierWait, bool dials)
    : carrierWait_(std::min(carrierWait, 255u)), dials_(dials) {
  profile_ = Factory();
  stored_ = profile_;
}

HayesModem::Profile HayesModem::Factory() const {
  Profile p;
  for (const auto& r : kFactoryRegisters) p.s[r[0]] = r[1];
  p.s[7] = static_cast<std::uint8_t>(carrierWait_);
  return p;
}

ModemOutput HayesModem::TakeOutput() {
  ModemOutput out = std::move(out_);
  // A moved-from object has no certain contents, so out_ is replaced; otherwise a dial or drop
  // request could be handed over twice.
  out_ = {};
  return out;
}

bool HayesModem::Dcd() const { return profile_.dcdMode == 0 || carrier_; }

// A ringing line still counts as on hook, which is why H0, Z and a DTR drop leave an unanswered
// caller ringing.
bool HayesModem::OffHookState() const {
  return state_ == LineState::Online || state_ == LineState::OnlineCommand ||
         state_ == LineState::Answering || state_ == LineState::OffHook ||
         state_ == LineState::Dialing;
}

std::string HayesModem::Crlf() const {
  return {static_cast<char>(profile_.s[3]), static_cast<char>(profile_.s[4])};
}

// ---- bytes from the DTE -------------------------------------------------------------------

void HayesModem::FromDte(std::string_view bytes, Time now) {
  for (char c : bytes) {
    // The state is looked at for each byte because one byte can change it: in "ATO\rhello" the CR
    // puts the modem back online, and "hello" already goes to the caller.
    switch (state_) {
      case LineState::Online:
        DataByte(c, now);
        break;
      case LineState::Answering:
      case LineState::Dialing:
        // Any key ends the wait for a carrier; the key itself is spent.
        HangUp();
        Result(ResultCode::NoCarrier);
        break;
      default:
        CommandByte(c, now);
        break;
    }
  }
}

void HayesModem::CommandByte(char c, Time now) {
  auto b = static_cast<std::uint8_t>(c);
  if (profile_.echo) out_.toDte += c;
  // The registers are read for each character, so a changed S3, S4 or S5 applies from the next
  // byte on.
  if (b == profile_.s[3]) {
    std::string line;
    line.swap(line_);
    // AT is searched for anywhere in the line, so noise ahead of it does no harm: "xxATE1" runs
    // "E1". Writing i + 1 < size keeps an empty line from wrapping the unsigned bound.
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
      if (Upper(line[i]) == 'A' && Upper(line[i + 1]) == 'T') {
        lastLine_ = line.substr(i + 2);
        out_.notes.push_back("command " + line.substr(i));
        ExecuteLine(lastLine_, now);
        return;
      }
    }
    return;  // a line without AT is no command at all
  }
  // Dropped so that a DTE ending its lines with CR LF leaves nothing at the head of the next one,
  // where it would spoil the length test for A/.
  if (b == profile_.s[4]) return;
  if (b == profile_.s[5]) {
    if (!line_.empty()) line_.pop_back();
    return;
  }
  // Needs no line end, and counts just when the A is the sole character so far. Before any AT line
  // lastLine_ is empty and the answer is a plain OK.
  if (c == '/' && line_.size() == 1 && Upper(line_[0]) == 'A') {
    line_.clear();
    ExecuteLine(lastLine_, now);  // A/ repeats the last line at once
    return;
  }
  if (line_.size() < kLineLimit) line_ += c;
}

void HayesModem::DataByte(char c, Time now) {
  // Escape characters reach the caller too, since it is not yet known whether an escape will
  // follow.
  out_.toCaller += c;
  // S12 counts fiftieths of a second: the factory 50 gives 50 * 20 = 1000 ms.
  auto guard = std::chrono::milliseconds(profile_.s[12] * 20);
  bool quietBefore = now - lastDteByte_ >= guard;
  bool escapeChar = profile_.s[2] <= 127 && static_cast<std::uint8_t>(c) == profile_.s[2];
  lastDteByte_ = now;
  // The first escape character needs a full guard time of silence before it, the second and third
  // less than that. With '+' at 1.2, 1.3 and 1.4 s after the last data, escapeAt_ becomes 2.4 s,
  // and Tick makes the switch then.
  if (escapeChar && pluses_ > 0 && pluses_ < 3 && !quietBefore) {
    if (++pluses_ == 3) escapeAt_ = now + guard;
    return;
  }
  // Any other byte cancels a pending escape, a fourth '+' included. An escape character after
  // silence starts a new count at 1.
  escapeAt_.reset();
  pluses_ = escapeChar && quietBefore ? 1 : 0;
}

void HayesModem::ExecuteLine(std::string_view line, Time now) {
  const Flow flow = ExecuteCommands(line, now);
  // Set after the commands have run, because HangUp clears commandTaken; set earlier, a line such
  // as "Z" during a call would lose it.
  if (!HangUpOnly(line)) out_.commandTaken = true;
  switch (flow) {
    case Flow::Next:
    case Flow::DoneOk:
      Result(ResultCode::Ok);
      break;
    case Flow::Error:
      Result(ResultCode::Error);
      break;
    case Flow::Done:
      break;  // the command gave its own result, or one comes later
  }
}

// Runs the commands from left to right with rest_ as the shared cursor that handlers may advance.
// Nothing is rolled back: "E0Y" turns echo off and then gives ERROR. An empty line falls through
// to OK.
HayesModem::Flow HayesModem::ExecuteCommands(std::string_view commands, Time now) {
  rest_ = commands;
  while (!rest_.empty()) {
    char first = Upper(rest_[0]);
    rest_.remove_prefix(1);
    if (first == ' ') continue;
    if (first == '+' || first == '#') {
      const Flow flow = Extended(first);
      if (flow != Flow::Next) return flow;
      continue;
    }
    std::string name(1, first);
    if (first == '&') {
      if (rest_.empty()) return Flow::Error;
      name += Upper(rest_[0]);
      rest_.remove_prefix(1);
    }
    const Command* cmd = std::find_if(std::begin(kCommands), std::end(kCommands),
                                      [&name](const Command& k) { return k.name == name; });
    if (cmd == std::end(kCommands)) return Flow::Error;
    long arg = 0;
    if (cmd->arg == Arg::Number) {
      // A missing number means 0, so H and H0 are the same command.
      arg = std::max(TakeNumber(rest_), 0L);
      if (arg > cmd->max) return Flow::Error;
    }
    Flow flow = (this->*(cmd->run))(static_cast<int>(arg), now);
    if (flow != Flow::Next) return flow;
  }
  return Flow::Next;
}

// The extended commands a BBS modem's init string may hold; only caller ID is modelled:
// "+VCID=n" (the voice-modem form) and "#CID=n", n 0 or 1, each ended by ';' or the line.
HayesModem::Flow HayesModem::Extended(char prefix) {
  std::string name(1, prefix);
  while (!rest_.empty() && std::isalpha(static_cast<unsigned char>(rest_[0]))) {
    name += Upper(rest_[0]);
    rest_.remove_prefix(1);
  }
  if (name != "+VCID" && name != "#CID") return Flow::Error;
  if (!rest_.empty() && rest_[0] == '?') {
    rest_.remove_prefix(1);
    Info(profile_.callerId ? "1" : "0");
  } else {
    if (rest_.empty() || rest_[0] != '=') return Flow::Error;
    rest_.remove_prefix(1);
    const long value = TakeNumber(rest_);
    if (value < 0 || value > 1) return Flow::Error;
    profile_.callerId = value == 1;
  }
  // The ';' is eaten if present; whatever else follows the digit is read as the next command.
  if (!rest_.empty() && rest_[0] == ';') rest_.remove_prefix(1);
  return Flow::Next;
}

// ---- results ------------------------------------------------------------------------------

void HayesModem::Emit(int number, std::string_view text) {
  // Quiet mode drops the log note along with the text. Otherwise a 2400 connection reads CR LF
  // "CONNECT 2400" CR LF when verbose, and "10" CR when numeric.
  if (profile_.quiet) return;
  out_.notes.push_back("result " + std::string(text));
  if (profile_.verbose) {
    out_.toDte += Crlf();
    out_.toDte += text;
    out_.toDte += Crlf();
  } else {
    out_.toDte += std::to_string(number);
    out_.toDte += static_cast<char>(profile_.s[3]);
  }
}

// The enumerator's value is the number sent in numeric mode, so renumbering ResultCode changes
// what the DTE sees. Each code passed in needs a row in kResults, as the lookup is dereferenced
// directly.
void HayesModem::Result(ResultCode code) {
  auto it = std::find_if(std::begin(kResults), std::end(kResults),
                         [code](const ResultText& r) { return r.code == code; });
  Emit(static_cast<int>(code), it->text);
}

void HayesModem::Connected() {
  if (profile_.extended == 0 || !call_) {
    Result(ResultCode::Connect);
  } else {
    Emit(RateCode(call_->rate), "CONNECT " + call_->rate);
  }
}

// Answers to queries ignore quiet mode: the DTE asked for them.
void HayesModem::Info(std::string_view text) {
  if (profile_.verbose) out_.toDte += Crlf();
  out_.toDte += text;
  out_.toDte += Crlf();
}

// ---- the line -----------------------------------------------------------------------------

bool HayesModem::Offer(const IncomingCall& call, Time now, const CallerId& callerId) {
  if (state_ != LineState::OnHook) return false;
  call_ = call;
  callerId_ = callerId;
  state_ = LineState::Ringing;
  profile_.s[1] = 0;
  Ring(now);
  return true;
}

void HayesModem::Ring(Time now) {
  Result(ResultCode::Ring);
  nextRing_ = now + kRingInterval;
  // Stops at 255, since wrapping to 0 would send the caller ID again and start the count towards
  // S0 afresh. With S0 at 2, the first ring brings the caller ID and the second answers.
  if (profile_.s[1] < 255) ++profile_.s[1];
  if (profile_.s[1] == 1 && profile_.callerId && !callerId_.number.empty() && !profile_.quiet) {
    out_.toDte += Crlf() + "DATE = " + callerId_.date + Crlf() + "TIME = " + callerId_.time +
                  Crlf() + "NMBR = " + callerId_.number + Crlf();
    out_.notes.push_back("caller id " + callerId_.number);
  }
  if (profile_.s[0] != 0 && profile_.s[1] >= profile_.s[0]) Answer(now);
}

void HayesModem::RingOnce(Time now) {
  if (state_ == LineState::Ringing) {
    Ring(now);
  } else if (state_ == LineState::OnHook) {
    // No call stands behind this ring, so it neither counts in S1 nor triggers an automatic
    // answer.
    Result(ResultCode::Ring);
  }
}

void HayesModem::Answer(Time now) {
  if (state_ == LineState::Ringing && call_->type == CallType::Data) {
    GoOnline(now);
    Connected();
    // The greeting follows CONNECT so that the DTE takes it as data from the caller.
    out_.toDte += call_->greeting;
    return;
  }
  // A voice caller, or nobody: off hook listening for a carrier that will not come.
  if (state_ != LineState::Ringing) call_.reset();
  state_ = LineState::Answering;
  answerDeadline_ = now + std::chrono::seconds(profile_.s[7]);
}

void HayesModem::SetCarrier(bool on) {
  if (carrier_ == on) return;
  carrier_ = on;
  // Marks where in toDte the carrier first changed in this batch, so the host can tell the bytes
  // before the change from those after. Callers therefore set the carrier before they emit CONNECT
  // or NO CARRIER.
  if (out_.carrierAt == std::string::npos) out_.carrierAt = out_.toDte.size();
}

void HayesModem::GoOnline(Time now) {
  state_ = LineState::Online;
  SetCarrier(true);
  // The guard time starts afresh here, so "+++" sent right after CONNECT has no silence before it
  // and does not escape.
  lastDteByte_ = now;
  pluses_ = 0;
  escapeAt_.reset();
}

// The order matters: call_ and the old state are consulted before either is cleared. It gives no
// result code, leaving that to the caller, and a ringing call is dropped without callEnded.
void HayesModem::HangUp() {
  if (call_) out_.dropCaller = true;
  if (OffHookState()) {
    out_.callEnded = true;
    out_.commandTaken = false;
  }
  call_.reset();
  SetCarrier(false);
  state_ = LineState::OnHook;
  profile_.s[1] = 0;
  pluses_ = 0;
  escapeAt_.reset();
}

void HayesModem::FromCaller(std::string_view bytes, Time) {
  // Before the carrier and in online command mode the caller's bytes have nowhere to go.
  if (state_ == LineState::Online) out_.toDte += bytes;
}

void HayesModem::CallerGone(Time) {
  if (!call_) return;
  // Cleared before HangUp, which would otherwise ask the host to drop a caller that has already
  // left. A caller who gives up while ringing brings no NO CARRIER.
  call_.reset();
  if (state_ == LineState::Ringing) {
    state_ = LineState::OnHook;
    profile_.s[1] = 0;
    return;
  }
  HangUp();
  Result(ResultCode::NoCarrier);
}

void HayesModem::SetDtr(bool on, Time) {
  bool fell = dtr_ && !on;
  dtr_ = on;
  if (!fell) return;
  switch (profile_.dtrMode) {
    case 0:
      return;
    case 1:
      if (state_ == LineState::Online) {
        state_ = LineState::OnlineCommand;
        Result(ResultCode::Ok);
      }
      return;
    default:
      if (OffHookState()) {
        bool hadCarrier = carrier_;
        HangUp();
        // Reported before mode 3 reloads the profile, so the quiet and verbose settings of the
        // ended call still apply.
        if (hadCarrier) Result(ResultCode::NoCarrier);
      }
      if (profile_.dtrMode == 3) profile_ = stored_;
      return;
  }
}

// Makes at most one transition a call. A late Tick gives one ring, not the missed ones, because
// Ring counts the next interval from now.
void HayesModem::Tick(Time now) {
  if (state_ == LineState::Ringing && now >= nextRing_) {
    Ring(now);
  } else if ((state_ == LineState::Answering || state_ == LineState::Dialing) &&
             now >= answerDeadline_) {
    HangUp();
    Result(ResultCode::NoCarrier);
  } else if (state_ == LineState::Online && escapeAt_ && now >= *escapeAt_) {
    state_ = LineState::OnlineCommand;
    pluses_ = 0;
    escapeAt_.reset();
    Result(ResultCode::Ok);
  }
}

// Mirrors the timers in Tick: one added there must be returned here too, or a host sleeping until
// the deadline would miss it.
std::optional<Time> HayesModem::NextDeadline() const {
  switch (state_) {
    case LineState::Ringing:
      return nextRing_;
    case LineState::Answering:
    case LineState::Dialing:
      return answerDeadline_;
    case LineState::Online:
      return escapeAt_;
    default:
      return std::nullopt;
  }
}

// ---- commands -----------------------------------------------------------------------------

HayesModem::Flow HayesModem::CmdAnswer(int, Time now) {
  if (state_ == LineState::Online || state_ == LineState::OnlineCommand) return Flow::Error;
  Answer(now);
  rest_ = {};
  return Flow::Done;
}

HayesModem::Flow HayesModem::CmdDial(int, Time now) {
  // Everything after D is passed on as typed, so "DT555" asks the host for "T555".
  const std::string number(rest_);
  rest_ = {};  // the rest of the line is the number
  if (!dials_) {
    Result(profile_.extended >= 2 ? ResultCode::NoDialtone : ResultCode::NoCarrier);
    return Flow::Done;
  }
  if (state_ != LineState::OnHook && state_ != LineState::OffHook) return Flow::Error;
  // An empty call stands in until the host reports back: it gives Dialled a place for the rate and
  // lets HangUp request a drop if the wait is broken off.
  call_ = IncomingCall{};
  state_ = LineState::Dialing;
  answerDeadline_ = now + std::chrono::seconds(profile_.s[7]);
  out_.dial = number;
  return Flow::Done;
}

void HayesModem::Dialled(ResultCode outcome, const std::string& rate, Time now) {
  // A result arriving after a key press or the S7 timeout has ended the attempt is ignored, as NO
  // CARRIER was already sent.
  if (state_ != LineState::Dialing) return;
  if (outcome == ResultCode::Connect) {
    call_->rate = rate;
    GoOnline(now);
    Connected();
    return;
  }
  call_.reset();  // the host has already let the far end go
  HangUp();
  Result(outcome);
}

HayesModem::Flow HayesModem::CmdEcho(int arg, Time) {
  profile_.echo = arg != 0;
  return Flow::Next;
}

HayesModem::Flow HayesModem::CmdHook(int arg, Time) {
  if (arg == 0) {
    if (OffHookState()) HangUp();
  } else if (state_ != LineState::Online && state_ != LineState::OnlineCommand) {
    HangUp();  // a ringing caller hears busy from now on
    // Has to follow HangUp, which leaves the line on hook.
    state_ = LineState::OffHook;
  }
  return Flow::Next;
}

HayesModem::Flow HayesModem::CmdIdentify(int, Time) {
  Info("twmodem");
  return Flow::Next;
}

HayesModem::Flow HayesModem::CmdSpeaker(int arg, Time) {
  profile_.speaker = arg;
  return Flow::Next;
}

HayesModem::Flow HayesModem::CmdOnline(int, Time now) {
  if (state_ != LineState::OnlineCommand) return Flow::Error;
  GoOnline(now);
  Connected();
  rest_ = {};
  return Flow::Done;
}

HayesModem::Flow HayesModem::CmdQuiet(int arg, Time) {
  // The line's OK comes after this takes effect, so Q1 silences its own result.
  profile_.quiet = arg != 0;
  return Flow::Next;
}

HayesModem::Flow HayesModem::CmdVerbose(int arg, Time) {
  profile_.verbose = arg != 0;
  return Flow::Next;
}

HayesModem::Flow HayesModem::CmdExtended(int arg, Time) {
  // 0 gives a bare CONNECT and 1 or more adds the rate; from 2 up, a modem that cannot dial
  // reports NO DIALTONE instead of NO CARRIER.
  profile_.extended = arg;
  return Flow::Next;
}

HayesModem::Flow HayesModem::CmdReset(int, Time) {
  if (OffHookState()) HangUp();
  // There is one stored profile, so Z0 and Z1 load the same settings.
  profile_ = stored_;
  rest_ = {};  // Z ends the line
  return Flow::DoneOk;
}

// Sn=v sets, Sn? reads (three digits, as Hayes modems print it), Sn alone selects.
HayesModem::Flow HayesModem::CmdRegister(int, Time) {
  long n = TakeNumber(rest_);
  if (n < 0 || n >= kRegisters) return Flow::Error;
  if (!rest_.empty() && rest_[0] == '=') {
    rest_.remove_prefix(1);
    long v = std::max(TakeNumber(rest_), 0L);
    if (v > 255) return Flow::Error;
    profile_.s[n] = static_cast<std::uint8_t>(v);
  } else if (!rest_.empty() && rest_[0] == '?') {
    rest_.remove_prefix(1);
    // Three digits and the terminating NUL; a register holds at most 255. A factory S7 of 30
    // prints as "030".
    char text[4];
    std::snprintf(text, sizeof text, "%03u", static_cast<unsigned>(profile_.s[n]));
    Info(text);
  }
  return Flow::Next;
}

HayesModem::Flow HayesModem::CmdDcdMode(int arg, Time) {
  profile_.dcdMode = arg;
  return Flow::Next;
}

HayesModem::Flow HayesModem::CmdDtrMode(int arg, Time) {
  profile_.dtrMode = arg;
  return Flow::Next;
}

HayesModem::Flow HayesModem::CmdFactory(int, Time) {
  // Leaves the call and stored_ alone and lets the line go on, so "&FE0&W" stores the factory
  // settings with echo off.
  profile_ = Factory();
  return Flow::Next;
}

HayesModem::Flow HayesModem::CmdStore(int, Time) {
  stored_ = profile_;
  return Flow::Next;
}

// Lets an init string set things the modem keeps no state for; an ERROR here would stop the
// commands after it.
HayesModem::Flow HayesModem::CmdAccept(int, Time) { return Flow::Next; }

}  // namespace tw::twmodem
