// Runs the whole switch in-process on the simulated machine, in virtual time, and reports
// how it ended: the exit code (or run-time error) after the end-of-program chain has run.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "formats/config_record.h"
#include "platform/sim/sim_platform.h"
#include "switch/switch_state.h"
#include "tests/support/temp_dir.h"

namespace tw::test {

struct RunResult {
  int exitCode = -1;
  int runtimeError = 0;  // non-zero when the run ended with a run-time error
  int signal = 0;        // non-zero when an exit signal ended it
};

class SimSwitch {
 public:
  // A machine at the given date and time with its own directory. With a config, that
  // record is written as TARNWICK.CFG first.
  explicit SimSwitch(DateTime start);

  void WriteConfig(const TConfigRecord& record);
  // Installs a recording line for the port and returns it.
  std::shared_ptr<sim::RecordingLine> InstallLine();

  // Runs SwitchMain to its end; the end-of-program chain runs before this returns.
  RunResult Run();

  // The text of one screen row (CP437 bytes) and one cell.
  std::string Row(int row) const { return machine.screen.RowText(row); }
  const Cell& At(int column, int row) const { return machine.screen.At(column, row); }

  TempDir dir;
  sim::SimMachine machine;
  Platform platform;
  std::unique_ptr<Switch> sw;
};

}  // namespace tw::test
