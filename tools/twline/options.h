// The command line of twline: which line, whether DTR stays up at the end, and the command
// to run on it; or, with --tcp or --tcp-listen, the emulator's serial port across a TCP
// connection that takes the place of the command's terminal (the command, then optional,
// is the emulator).
#pragma once

#include <string>
#include <vector>

#include "platform/help_version.h"
#include "tools/twline/tcp_far_end.h"

namespace tw::twline {

struct Options {
  std::string line = "1";  // a port number 1..4 (COMn) or a path
  bool keepDtr = false;
  enum class FarEnd { Pty, TcpConnect, TcpListen } farEnd = FarEnd::Pty;
  TcpAddress tcp{"127.0.0.1", 0};
  int tcpWaitMs = 10000;
  int hangUpWaitMs = 60000;
  int closingWaitMs = 30000;  // the line's time to take the command's last output
  bool nullModem = false;
  bool carrierFromReports = false;  // --carrier connect: DCD means nothing on this line
  std::vector<std::string> command;
};

using ParseOutcome = OptionOutcome;

ParseOutcome ParseOptions(int argc, char** argv, Options& options, std::string* error);
const char* Usage();

// twline's own exit codes, apart from the command's: as env(1) and timeout(1) use them.
inline constexpr int kExitUsage = 2;
inline constexpr int kExitLine = 125;       // the line or the pseudo-terminal could not be had,
                                            // or the line failed while twline had it
inline constexpr int kExitCannotRun = 126;  // the command was found but could not be run
inline constexpr int kExitNotFound = 127;

}  // namespace tw::twline
