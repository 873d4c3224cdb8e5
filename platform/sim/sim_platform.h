// The whole simulated machine: virtual clock, screen, scripted keys, recording speaker,
// files in a directory of the test's, and the test's lines. Platform() gives the bundle the
// switch runs on.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_keyboard.h"
#include "platform/sim/sim_line.h"
#include "platform/sim/sim_speaker.h"

namespace tw::sim {

class SimWaiter : public InputWaiter {
 public:
  SimWaiter(SimClock& clock, SimKeyboard& keys) : clock_(clock), keys_(keys) {}
  void WaitForInput(unsigned maxMs, std::optional<WallMinute> wallUntil) override;
  void NotifyLineInput() override { lineInput_ = true; }
  bool ScreenSeen() const override { return screenSeen; }

  // False plays a machine without a terminal.
  bool screenSeen = true;
  // With record set, every rest the loop asks for: when it began and how long it may last
  // (until the wall clock's minute, when it waits for one and that comes first).
  struct Asked {
    SimClock::Micros at;
    unsigned ms;
  };
  bool record = false;
  std::vector<Asked> asked;

  // The program gets an exit signal (SIGTERM, 15) at a virtual time: the first rest from then
  // on ends it with SignalExit.
  void SignalAt(SimClock::Micros at, int signal) {
    signalAt_ = at;
    signal_ = signal;
  }

 private:
  SimClock::Micros signalAt_ = 0;
  int signal_ = 0;
  SimClock& clock_;
  SimKeyboard& keys_;
  bool lineInput_ = false;
};

// Keeps every state report with the virtual time it was made, instead of a file.
class SimStatePublisher : public StatePublisher {
 public:
  explicit SimStatePublisher(SimClock& clock) : clock_(clock) {}
  std::string Publish(const StateFileRecord& record, int portNumber) override {
    reports.push_back({record, portNumber, clock_.Elapsed()});
    return std::exchange(trouble, {});
  }
  std::string trouble;  // told once by the next report, as a real file's trouble is
  struct Report {
    StateFileRecord record;
    int portNumber;
    SimClock::Micros at;
  };
  std::vector<Report> reports;

 private:
  SimClock& clock_;
};

// Keeps what the program told, for tests.
class RecordingStopReport : public StopReport {
 public:
  void Tell(const std::vector<std::string>& lines) override { told.push_back(lines); }
  void LogEntry(const std::string& entry) override { logged.push_back(entry); }
  std::vector<std::vector<std::string>> told;
  std::vector<std::string> logged;
};

// Keeps every message to the service manager with the virtual time it was sent: "READY=1",
// "STATUS=text", "WATCHDOG=1", "HANDOVER".
class SimServiceNotifier : public ServiceNotifier {
 public:
  explicit SimServiceNotifier(SimClock& clock) : clock_(clock) {}
  long long WatchdogLimitMs() const override { return watchdogLimitMs; }
  void Ready() override { Keep("READY=1"); }
  void Status(const std::string& text) override { Keep("STATUS=" + text); }
  void Alive() override { Keep("WATCHDOG=1"); }
  void HandingOver() override { Keep("HANDOVER"); }

  long long watchdogLimitMs = 0;  // as WatchdogSec= would set it; 0 for no watchdog
  struct Message {
    std::string text;
    SimClock::Micros at;
  };
  std::vector<Message> messages;

 private:
  void Keep(std::string text) { messages.push_back({std::move(text), clock_.Elapsed()}); }
  SimClock& clock_;
};

class SimMachine {
 public:
  SimMachine(DateTime start, std::string directory);

  tw::Platform Platform() {
    return {clock, console, keyboard, speaker, files, lines, waiter, exitChain, state, stopReport,
            service};
  }

  // A DateTime for a weekday-correct date and time.
  static DateTime When(int year, int month, int day, int hour, int minute, int second = 0);

  SimClock clock;
  CellBuffer screen;
  Console console{screen, clock};
  SimKeyboard keyboard{clock};
  SimSpeaker speaker{clock};
  Files files;
  SimLineOpener lines{clock};
  SimWaiter waiter{clock, keyboard};
  ExitChain exitChain;
  SimStatePublisher state{clock};
  RecordingStopReport stopReport;
  SimServiceNotifier service{clock};
};

// Microseconds helpers for scripts.
constexpr SimClock::Micros Ms(std::int64_t ms) { return ms * 1000; }
constexpr SimClock::Micros Sec(std::int64_t s) { return s * 1000000; }

}  // namespace tw::sim
