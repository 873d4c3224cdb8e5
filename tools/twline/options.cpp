/*
 * Turns twline's command line into an Options and holds the usage text. A table describes the
 * options to the shared reader, which hands each one given to a callback that checks its value and
 * stores it straight into the caller's Options. Rules that span several options are checked only
 * after the whole line has been read, since options may come in either order. Options is therefore
 * partly filled when parsing fails, and is fit for use only when the outcome is Run.
 */
#include "tools/twline/options.h"

#include <cerrno>
#include <cstdlib>

#include "platform/option_reader.h"

namespace tw::twline {

// The waits named here are written out by hand: 10, 60 and 30 seconds repeat the defaults in
// Options, and the two 5-second steps repeat the relay's grace. Change them together.
const char* Usage() {
  return "Usage: twline [-l N|PATH] [--keep-dtr] [--carrier dcd|connect] [--closing-wait S]\n"
         "              [--] COMMAND [ARG...]\n"
         "       twline [-l N|PATH] [--keep-dtr] (--tcp HOST:PORT | --tcp-listen [HOST:]PORT)\n"
         "              [--nullmodem] [--tcp-wait S] [--hangup-wait S] [--] [COMMAND [ARG...]]\n"
         "Runs COMMAND on a pseudo-terminal joined to the serial line, for a line that is not\n"
         "a tty (./COMn a socket to a virtual or remote serial port). The line is opened as\n"
         "the switch opens it, with the same locks.\n"
         "  -l, --line N|PATH  the line: COMN (./COMN, else /dev/ttyS<N-1>) or PATH (default 1)\n"
         "      --keep-dtr     leave DTR up when COMMAND ends (the call stays up)\n"
         "      --carrier connect  the line has no DCD (as for tarnwick --carrier connect): the\n"
         "                     call ends only when COMMAND ends or the line closes\n"
         "      --closing-wait S  after COMMAND ends, how long the line may take nothing of\n"
         "                     what COMMAND wrote last before the call is hung up (default 30)\n"
         "      --tcp HOST:PORT           the line's far end is a TCP connection to an\n"
         "                                emulator's serial port, not a pseudo-terminal\n"
         "      --tcp-listen [HOST:]PORT  the same, taking one connection (127.0.0.1)\n"
         "      --tcp-wait S              how long to try for the connection (default 10)\n"
         "      --nullmodem               speak the emulator's null-modem protocol (carrier\n"
         "                                as DSR, its DTR drop hangs up); else bytes pass raw\n"
         "      --hangup-wait S           after the carrier drops, how long COMMAND may run\n"
         "                                on before SIGTERM (default 60)\n"
         "  -h, --help         this text\n"
         "  -V, --version      the version\n"
         "When the carrier drops or the line fails (the serial server gone, the tty hung\n"
         "up or removed), COMMAND's session gets SIGHUP, as from a tty without CLOCAL; one\n"
         "that has not ended 5 seconds later gets SIGTERM, and SIGKILL 5 more seconds on.\n"
         "When COMMAND ends, everything it wrote goes out on the line first; then DTR drops\n"
         "for a second (the modem hangs up).\n"
         "With --tcp or --tcp-listen, COMMAND runs in a session of its own (input /dev/null,\n"
         "output to standard error); a lost carrier is told to the emulator (--nullmodem) or\n"
         "closes the connection, and DTR drops; the emulator closing the connection, its DOS\n"
         "side dropping DTR or COMMAND ending hangs up at once.\n"
         "Exit status: COMMAND's (128 + N after signal N); 125 the line could not be opened\n"
         "or was lost, or the TCP connection never came (said on standard error), 126\n"
         "COMMAND cannot be run, 127 COMMAND not found, 2 a bad command line.\n";
}

namespace {

// Seconds, whole or with a fraction, 0 up to a day.
bool ParseSeconds(const std::string& text, int* ms) {
  char* end = nullptr;
  // strtod reports overflow only through errno and never clears it, so an older error would
  // otherwise refuse a good number.
  errno = 0;
  const double s = std::strtod(text.c_str(), &end);
  // Refuses empty text, trailing characters such as the s in 5s, and values out of range. The
  // range test is negated so that NaN, for which every comparison is false, is refused too. The
  // upper bound keeps the result at 86400000 ms, well within an int. Adding 0.5 rounds to the
  // nearest millisecond: 1.5 gives 1500, and 0.0004 gives 0.
  if (errno || end == text.c_str() || *end || !(s >= 0 && s <= 86400)) return false;
  *ms = static_cast<int>(s * 1000 + 0.5);
  return true;
}

}  // namespace

ParseOutcome ParseOptions(int argc, char** argv, Options& options, std::string* error) {
  // Options without a short letter get ids from 1000 up, clear of the character codes that
  // lettered ones such as 'l' use as theirs.
  enum { kKeepDtr = 1000, kCarrier, kTcp, kTcpListen, kTcpWait, kNullModem,
         kHangUpWait, kClosingWait };
  OptionTable table;
  table.options = {
      {"line", 'l', "N|PATH", 'l'},
      {"keep-dtr", 0, nullptr, kKeepDtr},
      {"carrier", 0, "dcd|connect", kCarrier},
      {"tcp", 0, "HOST:PORT", kTcp},
      {"tcp-listen", 0, "[HOST:]PORT", kTcpListen},
      {"tcp-wait", 0, "S", kTcpWait},
      {"nullmodem", 0, nullptr, kNullModem},
      {"hangup-wait", 0, "S", kHangUpWait},
      {"closing-wait", 0, "S", kClosingWait},
  };
  // The first word that is no option begins COMMAND, whose own options stay its own.
  table.commandFollows = true;
  std::string tcpName;  // the far end's option as written, named when the other one clashes
  // The callback returns an empty string to accept an option, or the error text to refuse it.
  const CommandLine line = ReadCommandLine(argc, argv, table, [&](const GivenOption& o) {
    switch (o.id) {
      case 'l':
        if (o.value.empty()) return BadValue(o, "is not a line (N or PATH)");
        options.line = o.value;
        break;
      case kKeepDtr:
        options.keepDtr = true;
        break;
      case kCarrier:
        if (o.value != "dcd" && o.value != "connect")
          return BadValue(o, "is not dcd or connect");
        // Assigned both ways, so the last --carrier given wins: dcd after connect turns DCD
        // watching back on.
        options.carrierFromReports = o.value == "connect";
        break;
      case kTcp:
      case kTcpListen: {
        const auto kind = o.id == kTcp ? Options::FarEnd::TcpConnect : Options::FarEnd::TcpListen;
        // Pty means neither TCP option has been seen yet. Repeating the same one is allowed; only
        // a mix of the two is refused, naming both.
        if (options.farEnd != Options::FarEnd::Pty && options.farEnd != kind)
          return tcpName + " and " + o.name + " exclude each other";
        options.farEnd = kind;
        tcpName = o.name;
        std::string why;
        // The flag is true for --tcp-listen alone, the form whose host may be left out.
        if (!ParseTcpAddress(o.value, o.id == kTcpListen, &options.tcp, &why))
          return BadValue(o, why);
        break;
      }
      case kTcpWait:
      case kHangUpWait:
      case kClosingWait:
        // The three waits share one check and differ only in the field that receives the
        // milliseconds.
        if (!ParseSeconds(o.value, o.id == kTcpWait      ? &options.tcpWaitMs
                                   : o.id == kHangUpWait ? &options.hangUpWaitMs
                                                         : &options.closingWaitMs))
          return BadValue(o, "is not a number of seconds (0 to 86400)");
        break;
      case kNullModem:
        options.nullModem = true;
        break;
    }
    return std::string();
  });
  // Anything but Run returns before the checks below, so a request for help is not refused for
  // lacking a command.
  if (line.outcome != ParseOutcome::Run) {
    *error = line.error;
    return line.outcome;
  }
  options.command = line.operands;
  if (options.nullModem && options.farEnd == Options::FarEnd::Pty) {
    *error = "--nullmodem needs --tcp or --tcp-listen";
    return ParseOutcome::Error;
  }
  // With a TCP far end the command may be missing: the emulator can be one that was started
  // separately.
  if (options.command.empty() && options.farEnd == Options::FarEnd::Pty) {
    *error = "no command to run";
    return ParseOutcome::Error;
  }
  return ParseOutcome::Run;
}

}  // namespace tw::twline
