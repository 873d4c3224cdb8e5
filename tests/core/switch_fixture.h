// A switch on the simulated machine with the simulated Hayes modem on its line, which
// answers as the test scripts it (sim_modem.h): rings at set times, a data or voice call
// after the answer command, a caller who hangs up.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"
#include "platform/sim/sim_modem.h"
#include "tests/support/sim_run.h"

namespace tw::test {

using sim::Ms;
using sim::Sec;

// Monday 7 March 1994, at a time of day.
inline DateTime Monday(int hour, int minute, int second = 0) {
  return sim::SimMachine::When(1994, 3, 7, hour, minute, second);
}

class SwitchFixture {
 public:
  explicit SwitchFixture(DateTime start, TConfigRecord cfg = QuietConfig())
      : t(start), modem(sim::InstallModem(t.machine)) {
    t.machine.clock.limit = Sec(4 * 3600);
    t.WriteConfig(cfg);
  }

  // The default record with the plain saver, so screens hold only what the switch wrote.
  static TConfigRecord QuietConfig() {
    TConfigRecord r = DefaultConfig();
    r.SaverIndex = 0;
    return r;
  }

  void Key(sim::SimClock::Micros at, std::uint8_t ch) { t.machine.keyboard.Press(at, ch); }
  void AltKey(sim::SimClock::Micros at, std::uint8_t scan) {
    t.machine.keyboard.PressExtended(at, scan);
  }

  RunResult Run() { return t.Run(); }

  std::string Log() const { return t.dir.ReadText(LogName()); }
  std::string LogName() const { return "030794.TWK"; }
  std::string Row(int r) const { return t.Row(r); }
  TStatsRecord Stats() const;

  SimSwitch t;
  // The modem on the line: the test scripts its calls and reads the commands it was sent.
  sim::SimModem& modem;
};

inline std::string Cp(std::string_view utf8) { return Utf8ToCp437(utf8); }

inline bool Has(const std::string& hay, std::string_view utf8) {
  return hay.find(Utf8ToCp437(utf8)) != std::string::npos;
}

}  // namespace tw::test
