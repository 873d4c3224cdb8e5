/*
 * Ties a Switch to a simulated machine over a temporary directory and turns the way SwitchMain
 * ends into a RunResult. A plain return leaves exitCode at -1.
 */
#include "tests/support/sim_run.h"

#include "switch/core/startup.h"

namespace tw::test {

SimSwitch::SimSwitch(DateTime start)
    : machine(start, dir.Path()), platform(machine.Platform()),
      sw(std::make_unique<Switch>(platform)) {
  sw->fixedSeed = 12345;
}

void SimSwitch::WriteConfig(const TConfigRecord& record) {
  dir.Write(kConfigFileName, EncodeConfigRecord(record));
}

std::shared_ptr<sim::RecordingLine> SimSwitch::InstallLine() {
  auto line = std::make_shared<sim::RecordingLine>(machine.clock);
  machine.lines.line = line;
  return line;
}

RunResult SimSwitch::Run() {
  RunResult result;
  try {
    SwitchMain(*sw);
  } catch (const ProgramExit& e) {
    result.exitCode = e.code;
  } catch (const RuntimeError& e) {
    result.runtimeError = e.number;
    result.exitCode = e.number;
  } catch (const SignalExit& e) {
    result.signal = e.signal;
  }
  // Runs after the catches, so a return and each of the three caught exceptions all reach the
  // chain.
  machine.exitChain.Run();
  return result;
}

}  // namespace tw::test
