// The modem as its DTE (the switch) sees it: a Hayes command interpreter and the one call it
// may be on, as a state machine fed bytes, line events and the time, with no sockets and no
// clock of its own. In command mode the DTE's bytes build a line ended by S3 (CR); a line
// holds "AT" and any number of commands, each a name (a letter, or & and a letter) and an
// argument, looked up in a table. Result codes are framed as Hayes modems do: verbose
// CR LF text CR LF, numeric digits CR, none with Q1. The line states:
//
//   OnHook    -- a call arrives -->  Ringing (RING now and every six seconds)
//   Ringing   -- ATA, data call -->  Online (carrier up, CONNECT, bytes pass both ways)
//   Ringing   -- ATA, voice call or none: Answering, S7 seconds for a carrier that never
//                comes, then NO CARRIER and on hook
//   Online    -- +++ with guard time -->  OnlineCommand;  ATO back, ATH0 hangs up
//   OffHook   (ATH1): callers get busy, no RING
//   OnHook    -- ATD, on a modem that dials -->  Dialing (the host places the call)
//   Dialing   -- the far end answers -->  Online;  busy, no answer, S7 seconds or a key:
//                the result and on hook
//
// Losing the caller while connected gives NO CARRIER; DTR dropping acts as &D says.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::hayes {

using ModemClock = std::chrono::steady_clock;
using Time = ModemClock::time_point;

inline constexpr auto kRingInterval = std::chrono::seconds(6);

enum class CallType : std::uint8_t { Data, Voice };

struct IncomingCall {
  CallType type = CallType::Data;
  std::string rate = "2400";  // as CONNECT reports it; may carry a suffix ("2400/ARQ")
  std::string greeting;       // what the caller sends the moment the carrier is up
  // The modem rings again every kRingInterval by itself; false: each further ring is a
  // RingOnce, as on a line whose rings are scripted.
  bool ringsRepeat = true;
};

// What the exchange tells about a ringing caller, reported after the first RING when the DTE
// asked for it (AT+VCID=1, AT#CID=1).
struct CallerId {
  std::string number;         // empty: the modem reports none
  std::string date = "0101";  // MMDD, local time of the call
  std::string time = "0000";  // HHMM
  std::string name;           // empty: no NAME line (an SSH caller's user name)
};

enum class LineState : std::uint8_t {
  OnHook, Ringing, Answering, Online, OnlineCommand, OffHook, Dialing
};

enum class ResultCode : std::uint8_t {
  Ok = 0, Connect = 1, Ring = 2, NoCarrier = 3, Error = 4, NoDialtone = 6, Busy = 7,
  NoAnswer = 8
};

// What the modem did for the host to carry out.
struct ModemOutput {
  std::string toDte;
  // Where in toDte the carrier changed: the lines go out at that point, so DCD is up when
  // CONNECT arrives and down when NO CARRIER does, while an echo typed before stays first.
  std::size_t carrierAt = std::string::npos;
  std::string toCaller;
  bool dropCaller = false;  // the modem hung up on the caller
  std::optional<std::string> dial;  // ATD: what the DTE dialled, for the host to call
  // An answered call (or ATH1's off-hook) ended: the line went back on hook.
  bool callEnded = false;
  // The DTE gave a command line other than a hang-up (ATH, ATH0) after the last callEnded
  // of this output, or in it when there was none: a DTE that waits for calls.
  bool commandTaken = false;
  std::vector<std::string> notes;  // commands taken and results given, for the log
};

class HayesModem {
 public:
  static constexpr int kRegisters = 38;

  // carrierWait: the factory value of S7, in seconds. A modem that dials places the calls
  // ATD asks for through its host; one that does not says NO DIALTONE. Without escape the
  // factory S2 is 255, which turns the +++ escape off until the DTE sets S2 below 128: a
  // line answering for a BBS that echoes its callers, where the echo of a caller's +++
  // would otherwise end his call.
  explicit HayesModem(unsigned carrierWait = 10, bool dials = false, bool escape = true);

  void FromDte(std::string_view bytes, Time now);
  void SetDtr(bool on, Time now);

  // A caller rings. False: the line is busy (off hook, or on another call).
  bool Offer(const IncomingCall& call, Time now, const CallerId& callerId = {});
  void FromCaller(std::string_view bytes, Time now);
  void CallerGone(Time now);
  // How the call ATD asked for went: answered (online at rate), or a result and on hook.
  void Dialled(ResultCode outcome, const std::string& rate, Time now);
  // A ring burst on the line, with or without a call behind it.
  void RingOnce(Time now);
  // For a line that decides the far end after the answer (a voice call, or none, answered):
  // while Answering, a modem's carrier is found (on line, CONNECT at rate) or the far end is
  // given up on before S7 ends (NO CARRIER, on hook). In any other state they do nothing.
  void CarrierFound(const std::string& rate, Time now);
  void AnswerGivenUp(Time now);
  // A call some earlier program answered and left: on line, carrier up, nothing reported.
  void ResumeCall(const IncomingCall& call, Time now);
  // Settings as an earlier session left them: commands without AT, run with no result.
  void Configure(std::string_view commands, Time now);
  // Bytes straight to the DTE, as line noise would put them there.
  void Noise(std::string_view bytes) { out_.toDte += bytes; }

  // Timers: the next RING, the end of the carrier wait, the escape guard time.
  void Tick(Time now);
  std::optional<Time> NextDeadline() const;

  bool Dcd() const;
  bool Dtr() const { return dtr_; }
  LineState State() const { return state_; }
  bool HasCall() const { return call_.has_value(); }
  int Register(int n) const { return profile_.s[n]; }
  bool Echo() const { return profile_.echo; }
  bool Quiet() const { return profile_.quiet; }

  ModemOutput TakeOutput();

 private:
  struct Profile {
    bool echo = true;
    bool quiet = false;
    bool verbose = true;
    int extended = 4;  // X
    int speaker = 1;   // M
    int dcdMode = 1;   // &C
    int dtrMode = 2;   // &D
    bool callerId = false;  // +VCID / #CID
    std::array<std::uint8_t, kRegisters> s{};
  };
  enum class Flow : std::uint8_t { Next, Error, Done, DoneOk };
  using Handler = Flow (HayesModem::*)(int arg, Time now);
  enum class Arg : std::uint8_t { Number, Register, Rest };
  struct Command {
    std::string_view name;
    Arg arg;
    int max;
    Handler run;
  };
  static const Command kCommands[];

  Profile Factory() const;
  void CommandByte(char c, Time now);
  void DataBytes(std::string_view bytes, Time now);
  void EscapeCount(char c, Time now);  // the +++ escape, its guard times and count
  void ExecuteLine(std::string_view line, Time now);
  Flow ExecuteCommands(std::string_view commands, Time now);
  void Result(ResultCode code);
  void Emit(int number, std::string_view text);
  void Connected();
  void Info(std::string_view text);
  void Answer(Time now);
  void GoOnline(Time now);
  void HangUp();
  void SetCarrier(bool on);
  void Ring(Time now);
  Flow Extended(char prefix);
  bool OffHookState() const;
  std::string Crlf() const;

  // The commands, one each; an argument beyond the table's limit never reaches them.
  Flow CmdAnswer(int arg, Time now);
  Flow CmdDial(int arg, Time now);
  Flow CmdEcho(int arg, Time now);
  Flow CmdHook(int arg, Time now);
  Flow CmdIdentify(int arg, Time now);
  Flow CmdSpeaker(int arg, Time now);
  Flow CmdOnline(int arg, Time now);
  Flow CmdQuiet(int arg, Time now);
  Flow CmdVerbose(int arg, Time now);
  Flow CmdExtended(int arg, Time now);
  Flow CmdReset(int arg, Time now);
  Flow CmdRegister(int arg, Time now);
  Flow CmdDcdMode(int arg, Time now);
  Flow CmdDtrMode(int arg, Time now);
  Flow CmdFactory(int arg, Time now);
  Flow CmdStore(int arg, Time now);
  Flow CmdAccept(int arg, Time now);

  unsigned carrierWait_;
  bool dials_;
  bool escape_;
  Profile profile_;
  Profile stored_;
  LineState state_ = LineState::OnHook;
  std::optional<IncomingCall> call_;
  CallerId callerId_;
  bool carrier_ = false;
  bool dtr_ = false;

  std::string line_;      // command line being typed
  std::string lastLine_;  // for A/
  std::string_view rest_; // what a command with a Register or Rest argument may consume

  Time nextRing_{};
  Time answerDeadline_{};
  Time lastDteByte_{};
  int pluses_ = 0;
  std::optional<Time> escapeAt_;

  ModemOutput out_;
};

}  // namespace tw::hayes
