// A Hayes modem on the far end of the simulated line, for behaviour tests. It takes the
// switch's AT commands and answers them as a modem in verbose mode does ("\r\nOK\r\n"); the
// test scripts the telephone line around it in virtual time:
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
// Each ATA takes the next scripted call in order; an ATA with none scripted, or a voice call,
// stays off hook without a carrier and gives up with "NO CARRIER" after S7 seconds (or the
// time the script gave). After CONNECT the modem is on line: what the switch sends goes to
// the caller (toCaller) and is not read as commands. A carrier drop reports "NO CARRIER".
// Echo starts off (as after ATE0), so the switch's ring sees only the modem's reports; a
// test may turn it on. Commands are recorded with the virtual time of their CR. A drop of DTR
// while on line hangs up (as &D2), without a report.
#pragma once

#include <array>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sim/sim_line.h"
#include "platform/sim/sim_platform.h"

namespace tw::sim {

class SimModem : public RecordingLine {
 public:
  using Micros = SimClock::Micros;

  explicit SimModem(SimClock& clock);

  // --- the telephone line ---
  // One ring report at a virtual time (ignored while on line or off hook).
  void RingAt(Micros at);
  // `count` rings, `every` apart, as a telephone rings.
  void RingsAt(Micros first, int count, Micros every = Sec(6));
  // The next answered call is a modem caller: DCD rises carrierAfter after the ATA and the
  // modem reports `report`.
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
  std::vector<Micros> answeredAt;  // each ATA
  std::string toCaller;            // what the switch sent while on line
  bool OffHook() const { return offHook_; }
  bool OnLine() const { return onLine_; }

  // --- settings a test may change ---
  bool echo = false;           // E
  bool verbose = true;         // V
  bool quiet = false;          // Q
  bool dcdWire = true;         // false: a line without carrier detect (DCD never reads up)
  Micros responseDelay = Ms(30);  // from a command's CR to the start of its result
  std::array<int, 16> s{};     // S registers (S0 auto-answer rings, S7 carrier wait)
  // The ringing caller's number. With caller ID on (AT+VCID=1 or AT#CID=1, off after ATZ)
  // the modem reports DATE, TIME and NMBR half a second after the first RING of a call.
  std::string callerNumber;
  Micros callerIdDelay = Ms(500);

  void Send(std::uint8_t byte) override;
  void DropDtr() override;

 private:
  struct Call {
    bool data = false;
    std::string report;
    Micros after = 0;
  };

  void Execute(const std::string& line);
  void Answer();
  void HangUp();
  void Result(const std::string& text, int number, Micros delay);
  void Reset();

  std::string pending_;
  std::deque<Call> calls_;
  bool offHook_ = false;
  bool onLine_ = false;
  bool callerId_ = false;
  int rings_ = 0;
  int generation_ = 0;  // bumped by every hang-up, so a call's scheduled steps lapse
  bool hung_ = false, wakesOnDtrDrop_ = true;
};

// A modem installed as the simulated machine's line.
SimModem& InstallModem(SimMachine& machine);

}  // namespace tw::sim
