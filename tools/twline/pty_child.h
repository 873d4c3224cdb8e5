// A command on a pseudo-terminal of its own, as getty starts a login: a new session whose
// controlling terminal, standard input, output and error are the pseudo-terminal's slave
// side. The caller keeps the master side, and a descriptor of the slave side while the
// command runs: login closes every descriptor of its terminal, hangs it up and opens it
// again, and with no slave open at that moment the master would read as the end (EIO). The terminal
// starts in the usual cooked modes but without XON/XOFF flow control, so those two bytes
// from the line reach the program.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace tw::twline {

struct PtyChild {
  pid_t pid = -1;
  int master = -1;  // non-blocking, close-on-exec
  int slave = -1;   // held open (close-on-exec, not a controlling terminal) while it runs
};

// Starts argv[0] (found on PATH) with the given arguments. The signals blocked in the caller
// are unblocked and every disposition is the default in the child. Returns only once the
// command runs or has failed to: false with the reason and *execErrno set (0 when it failed
// before exec, for want of a pseudo-terminal or a process).
bool StartOnPty(const std::vector<std::string>& argv, PtyChild* child, int* execErrno,
                std::string* why);

}  // namespace tw::twline
