// Starting a command so that its start can be told from its failure: the child reports a
// failed exec through a close-on-exec pipe, which a successful exec closes unread.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace tw::twline {

// Forks; the child unblocks every signal, sets every disposition to the default, runs
// prepare (which returns 0, or the errno of what failed) and execs argv[0] found on PATH.
// Returns once the command runs (its PID) or has failed to: -1 with the reason in *why and
// *execErrno set (0 when it failed before the fork). A child that could not start ends with
// 127 when the command is not there, 126 otherwise, as a shell's would.
pid_t StartReporting(const std::vector<std::string>& argv, const std::function<int()>& prepare,
                     int* execErrno, std::string* why);

}  // namespace tw::twline
