// The exit codes the operator's loop script tests, in one place. SpeedCode is the configured
// rate's code (1..6), M the exit code modifier (0..240), j the event number (1..10).
//
//   quit, daily shut-down, configuration or port error   0
//   data caller                                          ConnectCode + M
//   local logon                                          SpeedCode + M + 1
//   event j, scheduled or forced                         SpeedCode + 1 + j
//   fatal file error                                     the run-time error number
#pragma once

#include "config/switch_config.h"

namespace tw {

inline constexpr int kQuitExitCode = 0;

inline int DataCallerExitCode(const SwitchConfig& cfg, int connectCode) {
  return connectCode + cfg.exitCodeModifier;
}
inline int LocalLogonExitCode(const SwitchConfig& cfg) {
  return cfg.speedCode + cfg.exitCodeModifier + 1;
}
inline int EventExitCode(const SwitchConfig& cfg, int eventNumber) {
  return cfg.speedCode + 1 + eventNumber;
}

}  // namespace tw
