// A switch on the simulated machine with a modem that answers as a test scripts it: the
// modem reports rings at set times; after the answer command it raises the carrier and
// sends a connect report (a data call), or does nothing (a voice call).
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/cp437.h"
#include "tests/support/sim_run.h"

namespace tw::test {

using sim::Ms;
using sim::Sec;

// Monday 7 March 1994, at a time of day.
inline DateTime Monday(int hour, int minute, int second = 0) {
  return sim::SimMachine::When(1994, 3, 7, hour, minute, second);
}

struct DataCall {
  std::string report;                  // "CONNECT 2400"
  sim::SimClock::Micros carrierAfter;  // after the answer command
};

class SwitchFixture {
 public:
  explicit SwitchFixture(DateTime start, TConfigRecord cfg = QuietConfig())
      : t(start), line(t.InstallLine()) {
    t.machine.clock.limit = Sec(4 * 3600);
    t.WriteConfig(cfg);
    line->onSend = [this](std::uint8_t b) { OnSend(b); };
  }

  // The default record with the plain saver, so screens hold only what the switch wrote.
  static TConfigRecord QuietConfig() {
    TConfigRecord r = DefaultConfig();
    r.SaverIndex = 0;
    return r;
  }

  void RingAt(sim::SimClock::Micros at, const std::string& report = "\r\nRING\r\n") {
    line->ReceiveAt(at, report);
  }
  void AnswerAsData(DataCall call) { answer_ = std::move(call); }
  void DropCarrierAt(sim::SimClock::Micros at) {
    t.machine.clock.Schedule(at, [this] { line->lines.dcd = false; });
  }
  void Key(sim::SimClock::Micros at, std::uint8_t ch) { t.machine.keyboard.Press(at, ch); }
  void AltKey(sim::SimClock::Micros at, std::uint8_t scan) {
    t.machine.keyboard.PressExtended(at, scan);
  }

  RunResult Run() { return t.Run(); }

  // Every command the switch sent, in order, each with the time of its carriage return.
  struct Command {
    std::string text;
    sim::SimClock::Micros at;
  };
  std::vector<Command> commands;
  std::string Commands() const {
    std::string all;
    for (const auto& c : commands) all += c.text + "|";
    return all;
  }
  std::optional<sim::SimClock::Micros> answeredAt;

  std::string Log() const { return t.dir.ReadText(LogName()); }
  std::string LogName() const { return "030794.TWK"; }
  std::string Row(int r) const { return t.Row(r); }
  TStatsRecord Stats() const;

  SimSwitch t;
  std::shared_ptr<sim::RecordingLine> line;

 private:
  void OnSend(std::uint8_t b) {
    if (b == '\n' && pending_.empty()) return;  // the banner's line feed
    pending_ += static_cast<char>(b);
    if (b != '\r' && pending_.size() < 200) return;
    const std::string cmd = pending_;
    pending_.clear();
    commands.push_back({cmd, t.machine.clock.Elapsed()});
    if (cmd == "ATA\r") {
      answeredAt = t.machine.clock.Elapsed();
      if (answer_) {
        const auto at = t.machine.clock.Elapsed() + answer_->carrierAfter;
        const std::string report = "\r\n" + answer_->report + "\r\n";
        t.machine.clock.Schedule(at, [this] { line->lines.dcd = true; });
        line->ReceiveAt(at + Ms(20), report);
      }
    }
  }

  std::optional<DataCall> answer_;
  std::string pending_;
};

inline std::string Cp(std::string_view utf8) { return Utf8ToCp437(utf8); }

inline bool Has(const std::string& hay, std::string_view utf8) {
  return hay.find(Utf8ToCp437(utf8)) != std::string::npos;
}

}  // namespace tw::test
