#include "tools/twline/options.h"

#include <getopt.h>

namespace tw::twline {

const char* Usage() {
  return "Usage: twline [-l N|PATH] [--keep-dtr] [--carrier dcd|connect] [--] COMMAND [ARG...]\n"
         "Runs COMMAND on a pseudo-terminal joined to the serial line, for a line that is not\n"
         "a tty (./COMn a socket to a virtual or remote serial port). The line is opened as\n"
         "the switch opens it, with the same locks.\n"
         "  -l, --line N|PATH  the line: COMN (./COMN, else /dev/ttyS<N-1>) or PATH (default 1)\n"
         "      --keep-dtr     leave DTR up when COMMAND ends (the call stays up)\n"
         "      --carrier connect  the line has no DCD (as for tarnwick --carrier connect): the\n"
         "                     call ends only when COMMAND ends or the line closes\n"
         "  -h, --help         this text\n"
         "      --version      the version\n"
         "When the carrier drops or the line fails (the serial server gone, the tty hung\n"
         "up or removed), COMMAND's session gets SIGHUP, as from a tty without CLOCAL; one\n"
         "that has not ended 5 seconds later gets SIGTERM, and SIGKILL 5 more seconds on.\n"
         "When COMMAND ends, DTR drops for a second (the modem hangs up).\n"
         "Exit status: COMMAND's (128 + N after signal N); 125 the line could not be opened\n"
         "or was lost (said on standard error), 126 COMMAND cannot be run, 127 COMMAND not\n"
         "found, 2 a bad command line.\n";
}

ParseOutcome ParseOptions(int argc, char** argv, Options& options, std::string* error) {
  enum { kKeepDtr = 1000, kVersion, kCarrier };
  static const option kLong[] = {
      {"line", required_argument, nullptr, 'l'},
      {"keep-dtr", no_argument, nullptr, kKeepDtr},
      {"carrier", required_argument, nullptr, kCarrier},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  optind = 1;
  opterr = 0;
  int c;
  // "+": the first word that is no option begins COMMAND, whose own options stay its own.
  while ((c = getopt_long(argc, argv, "+:l:h", kLong, nullptr)) != -1) {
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
      case 'h':
        return ParseOutcome::Help;
      case kVersion:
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
  if (options.command.empty()) {
    *error = "no command to run";
    return ParseOutcome::Error;
  }
  return ParseOutcome::Run;
}

}  // namespace tw::twline
