// The command table and the commands it runs: each takes its argument, changes the
// profile (the settings and S-registers that ATZ and &W keep), the line, or both, and says
// whether the rest of the command line runs. The state machine they act on is hayes.cpp.
#include "platform/hayes/hayes.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>

namespace tw::hayes {

namespace {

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

char Upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Reads a decimal number off the front of text; -1 when there is none.
long TakeNumber(std::string_view& text) {
  long value = -1;
  while (!text.empty() && std::isdigit(static_cast<unsigned char>(text[0]))) {
    value = (value < 0 ? 0 : value) * 10 + (text[0] - '0');
    if (value > 100000) value = 100000;
    text.remove_prefix(1);
  }
  return value;
}

}  // namespace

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

HayesModem::Profile HayesModem::Factory() const {
  Profile p;
  for (const auto& r : kFactoryRegisters) p.s[r[0]] = r[1];
  p.s[7] = static_cast<std::uint8_t>(carrierWait_);
  if (!escape_) p.s[2] = 255;  // above 127: no escape character
  return p;
}

void HayesModem::Configure(std::string_view commands, Time now) {
  ModemOutput kept = std::move(out_);
  out_ = {};
  ExecuteCommands(commands, now);
  out_ = std::move(kept);
}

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
  if (!rest_.empty() && rest_[0] == ';') rest_.remove_prefix(1);
  return Flow::Next;
}

HayesModem::Flow HayesModem::CmdAnswer(int, Time now) {
  if (state_ == LineState::Online || state_ == LineState::OnlineCommand) return Flow::Error;
  Answer(now);
  rest_ = {};
  return Flow::Done;
}

HayesModem::Flow HayesModem::CmdDial(int, Time now) {
  const std::string number(rest_);
  rest_ = {};  // the rest of the line is the number
  if (!dials_) {
    Result(profile_.extended >= 2 ? ResultCode::NoDialtone : ResultCode::NoCarrier);
    return Flow::Done;
  }
  if (state_ != LineState::OnHook && state_ != LineState::OffHook) return Flow::Error;
  call_ = IncomingCall{};
  state_ = LineState::Dialing;
  answerDeadline_ = now + std::chrono::seconds(profile_.s[7]);
  out_.dial = number;
  return Flow::Done;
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
  profile_.quiet = arg != 0;
  return Flow::Next;
}

HayesModem::Flow HayesModem::CmdVerbose(int arg, Time) {
  profile_.verbose = arg != 0;
  return Flow::Next;
}

HayesModem::Flow HayesModem::CmdExtended(int arg, Time) {
  profile_.extended = arg;
  return Flow::Next;
}

HayesModem::Flow HayesModem::CmdReset(int, Time) {
  if (OffHookState()) HangUp();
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
  profile_ = Factory();
  return Flow::Next;
}

HayesModem::Flow HayesModem::CmdStore(int, Time) {
  stored_ = profile_;
  return Flow::Next;
}

HayesModem::Flow HayesModem::CmdAccept(int, Time) { return Flow::Next; }

}  // namespace tw::hayes
