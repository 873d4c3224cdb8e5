// A command that runs beside the line rather than on it: an emulator whose serial port
// twline reaches over TCP. It is the leader of a session of its own with no controlling
// terminal, so the caller's hang-up or the sysop's terminal sends it no signal; it reads
// /dev/null, and what it prints goes to twline's standard error (a log), never to the caller.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tw::twline {

// Starts argv[0] (found on PATH). Blocked signals are unblocked and every disposition is the
// default in the child. Returns once the command runs or has failed to: false with the
// reason and *execErrno set (0 when it failed before exec).
bool StartDetached(const std::vector<std::string>& argv, pid_t* pid, int* execErrno,
                   std::string* why);

// Ends a command that is still running: SIGTERM to its session's group, SIGKILL after the
// grace. Returns its wait status.
int StopDetached(pid_t pid, int graceMs);

}  // namespace tw::twline
