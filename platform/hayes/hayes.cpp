// The modem's state machine: bytes from the DTE (command line, data and escape), result
// codes, and the call on the line with its timers. The commands themselves, their table and
// the profile they set are in hayes_commands.cpp.
#include "platform/hayes/hayes.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace tw::hayes {

namespace {

constexpr std::size_t kLineLimit = 255;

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

}  // namespace

HayesModem::HayesModem(unsigned carrierWait, bool dials, bool escape)
    : carrierWait_(std::min(carrierWait, 255u)), dials_(dials), escape_(escape) {
  profile_ = Factory();
  stored_ = profile_;
}

ModemOutput HayesModem::TakeOutput() {
  ModemOutput out = std::move(out_);
  out_ = {};
  return out;
}

bool HayesModem::Dcd() const { return profile_.dcdMode == 0 || carrier_; }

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
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    switch (state_) {
      case LineState::Online:
        // Bytes in a call leave it only by the escape's guard time, never by themselves:
        // the rest of the block is data.
        DataBytes(bytes.substr(i), now);
        return;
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
  if (b == profile_.s[3]) {
    std::string line;
    line.swap(line_);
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
  if (b == profile_.s[4]) return;
  if (b == profile_.s[5]) {
    if (!line_.empty()) line_.pop_back();
    return;
  }
  if (c == '/' && line_.size() == 1 && Upper(line_[0]) == 'A') {
    line_.clear();
    ExecuteLine(lastLine_, now);  // A/ repeats the last line at once
    return;
  }
  if (line_.size() < kLineLimit) line_ += c;
}

// A block of data in a call, all of it for the caller. The escape's count is followed byte
// by byte only while it can change: bytes that come together (the same moment) have no quiet
// time before them, so once the count is at 0 after the first, the rest cannot start one.
void HayesModem::DataBytes(std::string_view bytes, Time now) {
  out_.toCaller.append(bytes);
  const bool guarded = profile_.s[12] > 0;
  for (char c : bytes) {
    EscapeCount(c, now);
    if (guarded && pluses_ == 0) return;
  }
}

void HayesModem::EscapeCount(char c, Time now) {
  auto guard = std::chrono::milliseconds(profile_.s[12] * 20);
  bool quietBefore = now - lastDteByte_ >= guard;
  bool escapeChar = profile_.s[2] <= 127 && static_cast<std::uint8_t>(c) == profile_.s[2];
  lastDteByte_ = now;
  if (escapeChar && pluses_ > 0 && pluses_ < 3 && !quietBefore) {
    if (++pluses_ == 3) escapeAt_ = now + guard;
    return;
  }
  escapeAt_.reset();
  pluses_ = escapeChar && quietBefore ? 1 : 0;
}

void HayesModem::ExecuteLine(std::string_view line, Time now) {
  const Flow flow = ExecuteCommands(line, now);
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

// ---- results ------------------------------------------------------------------------------

void HayesModem::Emit(int number, std::string_view text) {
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

void HayesModem::Result(ResultCode code) {
  auto it = std::find_if(std::begin(kResults), std::end(kResults),
                         [code](const ResultText& r) { return r.code == code; });
  Emit(static_cast<int>(code), it->text);
}

void HayesModem::Connected() {
  if (profile_.extended == 0 || !call_ || call_->rate.empty()) {
    Result(ResultCode::Connect);
  } else {
    Emit(RateCode(call_->rate), "CONNECT " + call_->rate);
  }
}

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
  if (profile_.s[1] < 255) ++profile_.s[1];
  if (profile_.s[1] == 1 && profile_.callerId && !callerId_.number.empty() && !profile_.quiet) {
    out_.toDte += Crlf() + "DATE = " + callerId_.date + Crlf() + "TIME = " + callerId_.time +
                  Crlf() + "NMBR = " + callerId_.number + Crlf();
    if (!callerId_.name.empty()) out_.toDte += "NAME = " + callerId_.name + Crlf();
    out_.notes.push_back("caller id " + callerId_.number);
  }
  if (profile_.s[0] != 0 && profile_.s[1] >= profile_.s[0]) Answer(now);
}

void HayesModem::RingOnce(Time now) {
  if (state_ == LineState::Ringing) {
    Ring(now);
  } else if (state_ == LineState::OnHook) {
    Result(ResultCode::Ring);
  }
}

void HayesModem::Answer(Time now) {
  if (state_ == LineState::Ringing && call_->type == CallType::Data) {
    GoOnline(now);
    Connected();
    out_.toDte += call_->greeting;
    return;
  }
  // A voice caller, or nobody: off hook listening for a carrier that will not come.
  if (state_ != LineState::Ringing) call_.reset();
  state_ = LineState::Answering;
  answerDeadline_ = now + std::chrono::seconds(profile_.s[7]);
}

void HayesModem::CarrierFound(const std::string& rate, Time now) {
  if (state_ != LineState::Answering) return;
  if (!call_) call_.emplace();
  call_->type = CallType::Data;
  call_->rate = rate;
  GoOnline(now);
  Connected();
}

void HayesModem::AnswerGivenUp(Time) {
  if (state_ != LineState::Answering) return;
  HangUp();
  Result(ResultCode::NoCarrier);
}

void HayesModem::ResumeCall(const IncomingCall& call, Time now) {
  if (state_ == LineState::Online || state_ == LineState::OnlineCommand) return;
  call_ = call;
  GoOnline(now);
}

void HayesModem::SetCarrier(bool on) {
  if (carrier_ == on) return;
  carrier_ = on;
  if (out_.carrierAt == std::string::npos) out_.carrierAt = out_.toDte.size();
}

void HayesModem::GoOnline(Time now) {
  state_ = LineState::Online;
  SetCarrier(true);
  lastDteByte_ = now;
  pluses_ = 0;
  escapeAt_.reset();
}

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
        if (hadCarrier) Result(ResultCode::NoCarrier);
      }
      if (profile_.dtrMode == 3) profile_ = stored_;
      return;
  }
}

void HayesModem::Tick(Time now) {
  if (state_ == LineState::Ringing && call_ && call_->ringsRepeat && now >= nextRing_) {
    Ring(now);
  } else if (state_ == LineState::Answering && now >= answerDeadline_) {
    AnswerGivenUp(now);
  } else if (state_ == LineState::Dialing && now >= answerDeadline_) {
    HangUp();
    Result(ResultCode::NoCarrier);
  } else if (state_ == LineState::Online && escapeAt_ && now >= *escapeAt_) {
    state_ = LineState::OnlineCommand;
    pluses_ = 0;
    escapeAt_.reset();
    Result(ResultCode::Ok);
  }
}

std::optional<Time> HayesModem::NextDeadline() const {
  switch (state_) {
    case LineState::Ringing:
      if (call_ && !call_->ringsRepeat) return std::nullopt;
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


void HayesModem::Dialled(ResultCode outcome, const std::string& rate, Time now) {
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

}  // namespace tw::hayes
