// A switch on the simulated machine, stopped before start-up, for calling the display and
// record procedures one at a time: its own directory, a clock at a chosen moment, and the
// working values made from a configuration record.
#pragma once

#include <string>

#include "config/switch_config.h"
#include "formats/config_record.h"
#include "platform/sim/sim_platform.h"
#include "switch/switch_state.h"
#include "tests/support/temp_dir.h"

namespace tw::test {

struct DisplayBench {
  explicit DisplayBench(DateTime start, const TConfigRecord& record = DefaultConfig())
      : machine(start, dir.Path()), platform(machine.Platform()), s(platform) {
    s.cfg = ConvertSwitchConfig(record);
    s.now = machine.clock.Now();
  }

  // Moves the clock to a new moment and takes it as the date of the pass, as a pass does.
  void At(DateTime when) {
    machine.clock.SetNow(when);
    s.now = machine.clock.Now();
  }

  std::string Row(int row, int from = 1, int to = kScreenColumns) const {
    return machine.screen.RowText(row, from, to);
  }
  const tw::Cell& CellAt(int column, int row) const { return machine.screen.At(column, row); }

  TempDir dir;
  sim::SimMachine machine;
  Platform platform;
  Switch s;
};

}  // namespace tw::test
