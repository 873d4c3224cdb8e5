#include "tools/twline/options.h"

#include <getopt.h>

#include <cerrno>
#include <cstdlib>

namespace tw::twline {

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
bool ParseSeconds(const char* text, int* ms) {
  char* end = nullptr;
  errno = 0;
  const double s = std::strtod(text, &end);
  if (errno || end == text || *end || !(s >= 0 && s <= 86400)) return false;
  *ms = static_cast<int>(s * 1000 + 0.5);
  return true;
}

}  // namespace

ParseOutcome ParseOptions(int argc, char** argv, Options& options, std::string* error) {
  enum { kKeepDtr = 1000, kCarrier, kTcp, kTcpListen, kTcpWait, kNullModem,
         kHangUpWait, kClosingWait };
  static const option kLong[] = {
      {"line", required_argument, nullptr, 'l'},
      {"keep-dtr", no_argument, nullptr, kKeepDtr},
      {"carrier", required_argument, nullptr, kCarrier},
      {"tcp", required_argument, nullptr, kTcp},
      {"tcp-listen", required_argument, nullptr, kTcpListen},
      {"tcp-wait", required_argument, nullptr, kTcpWait},
      {"nullmodem", no_argument, nullptr, kNullModem},
      {"hangup-wait", required_argument, nullptr, kHangUpWait},
      {"closing-wait", required_argument, nullptr, kClosingWait},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  // The long name of option c, as a complaint names it: argv cannot say, since the value
  // may be the word after the option or follow its "=".
  const auto name = [](int c) {
    for (const option* o = kLong; o->name; ++o)
      if (o->val == c) return std::string("--") + o->name;
    return std::string("-") + static_cast<char>(c);
  };
  optind = 0;  // 0, not 1: getopt forgets a parse that stopped inside a word like -hV
  opterr = 0;
  int c;
  // "+": the first word that is no option begins COMMAND, whose own options stay its own.
  while ((c = getopt_long(argc, argv, "+:l:hV", kLong, nullptr)) != -1) {
    switch (c) {
      case 'l':
        if (!*optarg) {
          *error = "the line cannot be empty";
          return ParseOutcome::Error;
        }
        options.line = optarg;
        break;
      case kKeepDtr:
        options.keepDtr = true;
        break;
      case kCarrier:
        if (std::string(optarg) != "dcd" && std::string(optarg) != "connect") {
          *error = std::string("--carrier takes dcd or connect, not \"") + optarg + "\"";
          return ParseOutcome::Error;
        }
        options.carrierFromReports = std::string(optarg) == "connect";
        break;
      case kTcp:
      case kTcpListen: {
        const auto kind = c == kTcp ? Options::FarEnd::TcpConnect : Options::FarEnd::TcpListen;
        if (options.farEnd != Options::FarEnd::Pty && options.farEnd != kind) {
          *error = "--tcp and --tcp-listen exclude each other";
          return ParseOutcome::Error;
        }
        options.farEnd = kind;
        if (!ParseTcpAddress(optarg, c == kTcpListen, &options.tcp, error)) {
          *error = name(c) + ": " + *error;
          return ParseOutcome::Error;
        }
        break;
      }
      case kTcpWait:
      case kHangUpWait:
      case kClosingWait:
        if (!ParseSeconds(optarg, c == kTcpWait      ? &options.tcpWaitMs
                                  : c == kHangUpWait ? &options.hangUpWaitMs
                                                     : &options.closingWaitMs)) {
          *error = name(c) + " needs seconds (0..86400), not \"" +
                   optarg + "\"";
          return ParseOutcome::Error;
        }
        break;
      case kNullModem:
        options.nullModem = true;
        break;
      case 'h':
        return ParseOutcome::Help;
      case 'V':
        return ParseOutcome::Version;
      case ':':
        *error = std::string("option needs a value: ") + argv[optind - 1];
        return ParseOutcome::Error;
      default:
        *error = std::string("unknown option: ") + argv[optind - 1];
        return ParseOutcome::Error;
    }
  }
  options.command.assign(argv + optind, argv + argc);
  if (options.nullModem && options.farEnd == Options::FarEnd::Pty) {
    *error = "--nullmodem needs --tcp or --tcp-listen";
    return ParseOutcome::Error;
  }
  if (options.command.empty() && options.farEnd == Options::FarEnd::Pty) {
    *error = "no command to run";
    return ParseOutcome::Error;
  }
  return ParseOutcome::Run;
}

}  // namespace tw::twline
