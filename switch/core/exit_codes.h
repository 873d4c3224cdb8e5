// The exit codes the operator's loop script tests, in one place. SpeedCode is the configured
// rate's code (1..6), M the exit code modifier (0..240), j the event number (1..10).
//
//   quit, daily shut-down                                0
//   data caller                                          ConnectCode + M
//   local logon                                          SpeedCode + M + 1
//   event j, scheduled or forced                         SpeedCode + 1 + j
//   fatal file error                                     the run-time error number
//   a mailer call: EMSI, YooHoo, TSYNC                   248, 249, 250
//   the configuration cannot be read                     251
//   the line cannot be opened                            252
//   the line is held by another program                  253
//   an unknown or malformed option                       254
//
// The configured codes reach at most 247 (6 + 240 + 1), so 248..254 can never meet one. The
// configured codes' formulas, and where they meet, are the configuration's
// (config/configured_exit_codes.h), which twconfig and twsetup warn by.
#pragma once

#include "config/configured_exit_codes.h"

namespace tw {

inline constexpr int kQuitExitCode = 0;
inline constexpr int kMailerEmsiExitCode = 248;
inline constexpr int kMailerYooHooExitCode = 249;
inline constexpr int kMailerTsyncExitCode = 250;
inline constexpr int kConfigUnreadableExitCode = 251;
inline constexpr int kLineUnopenableExitCode = 252;
inline constexpr int kLineHeldExitCode = 253;
inline constexpr int kBadOptionExitCode = 254;

}  // namespace tw
