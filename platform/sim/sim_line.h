// Simulated lines. RecordingLine is a line with nothing on the far end that records what is
// sent to it with virtual timestamps and lets a test inject bytes and set DCD and CTS; the
// modem model builds on it. SimLineOpener hands out whatever line the test installed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/line.h"
#include "platform/sim/sim_clock.h"

namespace tw::sim {

struct SentByte {
  SimClock::Micros at;
  std::uint8_t byte;
};

class RecordingLine : public LineBackend {
 public:
  explicit RecordingLine(SimClock& clock) : clock_(clock) {}

  void Start(ReceiveHandler handler) override { handler_ = std::move(handler); started = true; }
  void RaiseDtrRts() override;
  void DropDtr() override;
  bool TransmitterEmpty() override { return true; }
  void Send(std::uint8_t byte) override;
  ModemLines Lines() override { return lines; }
  void Close() override { closed = true; handler_ = nullptr; }

  // Delivers bytes through the receive handler, as the UART interrupt would.
  void Receive(std::string_view bytes);
  // Delivers bytes at a virtual time.
  void ReceiveAt(SimClock::Micros at, std::string bytes);

  std::string SentText() const;

  // Called for every byte sent, after it is recorded (the modem model listens here).
  std::function<void(std::uint8_t)> onSend;

  ModemLines lines{false, true};
  std::vector<SentByte> sent;
  bool dtr = false, rts = false, started = false, closed = false;
  int raises = 0;
  // Each change of DTR, with its time (raising a raised DTR is no change).
  struct DtrChange {
    SimClock::Micros at;
    bool up;
  };
  std::vector<DtrChange> dtrChanges;

 protected:
  SimClock& clock_;
  ReceiveHandler handler_;
};

// The line's life can be scripted too: LoseAt makes the line handed out fail there (as a USB
// modem pulled out: no carrier, nothing more through it either way, Failed true), and
// reopening fails from then on until BackAt.
class SimLineOpener : public LineOpener {
 public:
  explicit SimLineOpener(SimClock& clock) : clock_(clock) {}

  std::unique_ptr<LineBackend> Open(int portNumber, LineOpenFailure* why) override;
  std::unique_ptr<LineBackend> Reopen(std::string* why) override;
  void Release() override { claimed = false; }

  void LoseAt(SimClock::Micros at);
  void BackAt(SimClock::Micros at);

  // Every Open hands out this line (the test keeps it alive to read it afterwards), and
  // remembers the port it was opened for.
  std::shared_ptr<LineBackend> line;
  int openedPort = 0;
  int opens = 0;
  bool away = false;     // the line cannot be had: reopening fails
  bool claimed = false;  // from a successful Open until Release (the port's lock)
  std::string heldBy;    // set: another program holds the port, and Open says it is held
  std::vector<SimClock::Micros> reopenTries, reopenedAt;

 private:
  std::unique_ptr<LineBackend> HandOut();

  SimClock& clock_;
  std::shared_ptr<bool> currentFailed_;  // the failure flag of the line last handed out
  std::shared_ptr<std::function<void()>> currentNews_;  // and whom its failure is told
};

}  // namespace tw::sim
