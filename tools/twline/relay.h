// The session between the line and the command: bytes both ways until the command ends, the
// carrier drops or the line fails. Bytes pass untouched (XON and XOFF too; the line's backend
// does the IAC doubling of RFC 2217), a block at a time: from the line as each read gives
// them, to the line as much as it takes at once, waiting in poll for room when it takes no
// more. The loop sleeps until something happens: the line tells of a failure, a move of DCD
// or the end of a pause on a descriptor of its own (a line that cannot is asked every 100 ms). The carrier counts as lost when DCD, once seen up, goes down; a line that never
// shows DCD (a pseudo-terminal, a null-modem cable) is a line without carrier detect and
// never hangs up that way. A line that fails (its backend says so: the far end of the socket
// gone, a read error or hang-up on the tty, its device removed) is lost whether DCD was ever
// seen or not. Either way the pseudo-terminal is hung up, which gives the command's session
// SIGHUP as a tty without CLOCAL would.
//
// The program's side may instead be an emulator's serial port across a TCP connection
// (child.master the connection, child.slave -1, child.pid the emulator's command or -1 when
// there is none). There is no terminal to hang up: a lost carrier is told to the emulator in
// its null-modem protocol (or the connection is closed when bytes pass raw), DTR drops, and
// the command has hangUpWaitMs to end. The emulator closing the connection, or its DOS side
// dropping DTR, is the BBS hanging up, at once. Breaks cross in the null-modem protocol both ways: one
// from the DOS side goes out on the line as a break, and one the line receives reaches the
// DOS side in its place among the bytes (raw, breaks are not asked for: a tty line gives one
// as the NUL it reads as).
#pragma once

#include <chrono>
#include <string>

#include "platform/line.h"
#include "tools/twline/pty_child.h"

namespace tw::twline {

enum class ProgramSide { Pty, TcpRaw, TcpNullModem };

struct RelayOptions {
  bool keepDtr = false;
  int signalFd = -1;  // SIGCHLD and the exit signals, blocked and read here
  bool ignoreDcd = false;  // a line whose carrier came from the modem's reports: DCD means nothing
  ProgramSide side = ProgramSide::Pty;
  int hangUpWaitMs = 5000;  // after a hang-up, the command's time before SIGTERM
  // After the command's end: how long the line may take nothing of its last output before
  // the call is hung up anyway (a serial port's closing_wait).
  int closingWaitMs = 30000;
};

struct RelayEnd {
  int status = 0;          // what twline ends with: commandStatus, or kExitLine if lineLost
  int commandStatus = 0;   // the command's exit status (128 + N after signal N)
  bool lineLost = false;   // the line failed before the relay was done with it
  bool hungUp = false;     // the command was still running and was hung up for it
  bool farHungUp = false;  // TCP: the emulator closed the connection or dropped DTR
  std::string lossReason;  // the backend's words for the failure (may be empty)
};

// Runs the session to its end. After the command's end DTR is down for a second and up
// again, unless keepDtr or the line was lost; then the line is closed (DTR stays as set) and
// so are child.master and child.slave.
RelayEnd RunRelay(LineBackend& line, PtyChild& child, const RelayOptions& options);

}  // namespace tw::twline
