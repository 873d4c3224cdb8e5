// The session between the line and the command: bytes both ways until the command ends, the
// carrier drops or the line fails. Bytes pass untouched (XON and XOFF too; the line's backend
// does the IAC doubling of RFC 2217), from the line as they arrive, to the line as fast as it
// takes them. The carrier counts as lost when DCD, once seen up, goes down; a line that never
// shows DCD (a pseudo-terminal, a null-modem cable) is a line without carrier detect and
// never hangs up that way. A line that fails (its backend says so: the far end of the socket
// gone, a read error or hang-up on the tty, its device removed) is lost whether DCD was ever
// seen or not. Either way the pseudo-terminal is hung up, which gives the command's session
// SIGHUP as a tty without CLOCAL would.
#pragma once

#include <string>

#include "platform/line.h"
#include "tools/twline/pty_child.h"

namespace tw::twline {

struct RelayOptions {
  bool keepDtr = false;
  int signalFd = -1;  // SIGCHLD and the exit signals, blocked and read here
  bool ignoreDcd = false;  // a line whose carrier came from the modem's reports: DCD means nothing
};

struct RelayEnd {
  int status = 0;          // what twline ends with: commandStatus, or kExitLine if lineLost
  int commandStatus = 0;   // the command's exit status (128 + N after signal N)
  bool lineLost = false;   // the line failed before the relay was done with it
  bool hungUp = false;     // the command was still running and was hung up for it
  std::string lossReason;  // the backend's words for the failure (may be empty)
};

// Runs the session to its end. After the command's end DTR is down for a second and up
// again, unless keepDtr or the line was lost; then the line is closed (DTR stays as set) and
// so are child.master and child.slave.
RelayEnd RunRelay(LineBackend& line, PtyChild& child, const RelayOptions& options);

}  // namespace tw::twline
