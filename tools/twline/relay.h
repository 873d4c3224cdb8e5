// The session between the line and the command: bytes both ways until the command ends or
// the carrier drops. Bytes pass untouched (XON and XOFF too; the line's backend does the IAC
// doubling of RFC 2217), from the line as they arrive, to the line as fast as it takes them.
// The carrier counts as lost when DCD, once seen up, goes down (or the line fails): the
// pseudo-terminal is hung up, which gives the command's session SIGHUP as a tty without
// CLOCAL would. A line that never shows DCD (a pseudo-terminal, a null-modem cable) is a
// line without carrier detect and never hangs up.
#pragma once

#include "platform/line.h"
#include "tools/twline/pty_child.h"

namespace tw::twline {

struct RelayOptions {
  bool keepDtr = false;
  int signalFd = -1;  // SIGCHLD and the exit signals, blocked and read here
};

// Runs the session to its end and returns the command's exit status (128 + N after signal N).
// After the end DTR is down for a second and up again, unless keepDtr; then the line is
// closed (DTR stays as set) and so is child.master.
int RunRelay(LineBackend& line, PtyChild& child, const RelayOptions& options);

}  // namespace tw::twline
