// The exit codes a configuration gives its branches, and the codes where branches meet.
// SpeedCode is the configured rate's code (1..6), M the exit code modifier (0..240), j the
// event number (1..10):
//
//   data caller                                          ConnectCode + M
//   local logon                                          SpeedCode + M + 1
//   event j, scheduled or forced                         SpeedCode + 1 + j
//
// These codes are not unique by design: a caller's code may be the local logon's or an
// event's, a file error's number (2, 3, 5, 100, 101, 103), a shell's 126 or 127 for a switch
// it could not run, or 128 + N for a switch ended by signal N. The loop script tells them
// apart by what the switch records in TARNWICK.STA; twconfig and twsetup warn when a
// configuration makes codes meet, for a batch file that tests codes alone.
#pragma once

#include <string>
#include <vector>

#include "config/switch_config.h"

namespace tw {

inline int DataCallerExitCode(const SwitchConfig& cfg, int connectCode) {
  return connectCode + cfg.exitCodeModifier;
}
inline int LocalLogonExitCode(const SwitchConfig& cfg) {
  return cfg.speedCode + cfg.exitCodeModifier + 1;
}
inline int EventExitCode(const SwitchConfig& cfg, int eventNumber) {
  return cfg.speedCode + 1 + eventNumber;
}

// One code and everything it can mean, in the order: callers, the local logon, events,
// then what is no branch (a file error, a switch that could not be run, a signal).
struct ExitCodeMeeting {
  int code = 0;
  std::vector<std::string> meanings;  // "a caller at 38400 bps", "the local logon", ...
};

// The codes of this configuration that mean more than one thing, at least one of them a
// branch, in rising order.
std::vector<ExitCodeMeeting> ExitCodeMeetings(const SwitchConfig& cfg);

// The warning for them, as lines of at most 64 characters: a heading, one line a code, and
// what tells them apart. Empty when no codes meet.
std::vector<std::string> ExitCodeMeetingWarning(const std::vector<ExitCodeMeeting>& meetings);

}  // namespace tw
