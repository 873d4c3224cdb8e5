// A Hayes modem on the far end of the simulated line, for behaviour tests. The modem itself is
// the Hayes interpreter twmodem runs (platform/hayes): it takes the switch's AT commands,
// keeps the S-registers, answers, escapes and follows DTR as a Hayes modem does. This adapter
// feeds it virtual time, puts its answers on the line with a modem's delays, and scripts the
// telephone line around it:
//
//   SimModem& modem = InstallModem(machine);
//   modem.RingAt(Sec(5));                                  // "\r\nRING\r\n" at 5 s
//   modem.DataCallAnswered("CONNECT 2400", Sec(4));        // the next ATA: DCD 4 s later
//   modem.VoiceCallAnswered();                             // the one after: never a carrier
//   modem.DropCarrierAt(Sec(60));                          // the caller hangs up
//   modem.XoffAt(Sec(7)); modem.XonAt(Sec(9)); modem.NoiseAt(Sec(8), "\x7f~");
//   modem.callerNumber = "5551234";                         // caller ID, once AT+VCID=1
//   modem.StopAnsweringAt(Sec(90));                        // hung until DTR drops
//   modem.CallerLeftOnLine();                              // on line with DCD up from the start
//
// Rings are the script's: each RingAt is one ring burst; a caller whose last ring is eight
// seconds gone has given up (S1 starts again). Each answer (ATA, or S0's) takes the next
// scripted call in order; an answer with none scripted, or a voice call, stays off hook
// without a carrier and gives up with "NO CARRIER" after S7 seconds (or the time the script
// gave). On line, what the switch sends goes to the caller (toCaller). A carrier drop
// reports "NO CARRIER". The modem starts as an earlier session left it: echo off (ATE0&W),
// S7 50 seconds, &D2 (a drop of DTR hangs up). Commands are recorded with the virtual time of
// their CR.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/hayes/hayes.h"
#include "platform/sim/sim_line.h"
#include "platform/sim/sim_platform.h"

namespace tw::sim {

class SimModem : public RecordingLine {
 public:
  using Micros = SimClock::Micros;

  explicit SimModem(SimClock& clock);

  // --- the telephone line ---
  // One ring burst at a virtual time (none while off hook or on line).
  void RingAt(Micros at);
  // `count` rings, `every` apart, as a telephone rings.
  void RingsAt(Micros first, int count, Micros every = Sec(6));
  // The next answered call is a modem caller: DCD rises carrierAfter after the ATA and the
  // modem reports `report` ("CONNECT 2400": the rate is what follows CONNECT).
  void DataCallAnswered(std::string report = "CONNECT 2400", Micros carrierAfter = Sec(4));
  // The next answered call is a person: no carrier; "NO CARRIER" after giveUpAfter (0: S7).
  void VoiceCallAnswered(Micros giveUpAfter = 0);
  // The caller goes: DCD falls and the modem reports "NO CARRIER" (nothing when no carrier).
  void DropCarrierAt(Micros at);
  // Flow control, noise and CTS from the modem's side.
  void XoffAt(Micros at) { ReceiveAt(at, "\x13"); }
  void XonAt(Micros at) { ReceiveAt(at, "\x11"); }
  void NoiseAt(Micros at, std::string bytes) { ReceiveAt(at, std::move(bytes)); }
  void CtsAt(Micros at, bool present);
  // The modem hangs: from then on it takes no command and reports nothing, not even a ring,
  // until a drop of DTR resets it (or never, without wakesOnDtrDrop).
  void StopAnsweringAt(Micros at, bool wakesOnDtrDrop = true);
  // A call some earlier program answered and left: off hook, on line, DCD up, now.
  void CallerLeftOnLine();

  // --- what the switch did ---
  struct Command {
    std::string text;  // as sent, without the CR
    Micros at;         // when its CR arrived
  };
  std::vector<Command> commands;
  // All commands joined: "ATQ0V1X4M0|ATA|".
  std::string Commands() const;
  std::vector<Micros> answeredAt;  // each answer (ATA, or S0's)
  std::string toCaller;            // what the switch sent while on line
  bool OffHook() const;
  bool OnLine() const;

  // --- settings a test may change ---
  // S-registers, read and set on the modem: `s[7] = 3` is as if ATS7=3 had been typed.
  class Register {
   public:
    Register(SimModem& modem, int n) : modem_(modem), n_(n) {}
    operator int() const { return modem_.hayes_->Register(n_); }
    Register& operator=(int value);

   private:
    SimModem& modem_;
    int n_;
  };
  struct Registers {
    SimModem& modem;
    Register operator[](int n) { return {modem, n}; }
  } s{*this};
  // Result codes off (as ATQ1) or on (ATQ0).
  struct Quiet {
    SimModem& modem;
    operator bool() const { return modem.hayes_->Quiet(); }
    Quiet& operator=(bool on);
  } quiet{*this};
  bool dcdWire = true;         // false: a line without carrier detect (DCD never reads up)
  Micros responseDelay = Ms(30);  // from a command's CR to the start of its result
  // The ringing caller's number. With caller ID on (AT+VCID=1 or AT#CID=1, off after ATZ)
  // the modem reports DATE, TIME and NMBR half a second after the first RING of a call.
  std::string callerNumber;
  Micros callerIdDelay = Ms(500);

  void Send(std::uint8_t byte) override;
  void RaiseDtrRts() override;
  void DropDtr() override;

 private:
  struct Call {
    bool data = false;
    std::string rate;
    Micros after = 0;
  };

  hayes::Time Now() const;
  // Hands what the modem said to the line, `delay` from now, and follows its carrier.
  void Deliver(Micros delay);
  // After anything that may have made the modem answer: takes the scripted call.
  void NoteAnswer(hayes::LineState before);
  void ScheduleTimer();
  void Ring();
  void Reset();

  std::unique_ptr<hayes::HayesModem> hayes_;
  std::string pending_;  // the command line being typed, for `commands`
  std::deque<Call> calls_;
  bool dcd_ = false;     // the modem's DCD as last put on the line
  int answers_ = 0;      // bumped by every answer, so a call's scheduled steps lapse
  int rings_ = 0;        // bumped by every ring, so a give-up after a later ring lapses
  int timers_ = 0;       // bumped by every timer scheduled; only the latest runs
  std::optional<hayes::Time> timerAt_;
  bool hung_ = false, wakesOnDtrDrop_ = true;
};

// A modem installed as the simulated machine's line.
SimModem& InstallModem(SimMachine& machine);

}  // namespace tw::sim
