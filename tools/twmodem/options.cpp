#include "tools/twmodem/options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include "tools/twmodem/dte_rates.h"

namespace tw::twmodem {

namespace {

bool Number(std::string_view text, unsigned long max, unsigned long& value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && value <= max;
}

bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "3" is ./COM3; anything else is a path. The switch opens COM1 to COM4 alone, so a number
// beyond them would serve a line no switch looks for; a path still serves one anywhere.
bool LinePath(std::string_view arg, std::string* path, std::string* error) {
  if (!AllDigits(arg)) {
    *path = std::string(arg);
    return true;
  }
  unsigned long n = 0;
  if (!Number(arg, 4, n) || n < 1) {
    *error = "-l " + std::string(arg) +
             ": the switch opens COM1 to COM4 only (a path such as ./COM5 serves a socket there)";
    return false;
  }
  *path = "COM" + std::to_string(n);
  return true;
}

std::string DteRateList() {
  std::string list;
  for (const DteRate& r : kDteRates) list += (list.empty() ? "" : ", ") + std::to_string(r.rate);
  return list;
}

}  // namespace

const char* Usage() {
  return "Usage: twmodem [OPTION]... [SCRIPT]\n"
         "A virtual Hayes modem on the far end of ./COMn, spoken to over RFC 2217.\n"
         "  -l, --line N|PATH        serve ./COMN, or the socket at PATH (default 1); given\n"
         "                           again, a hunt group: a TCP caller rings the first\n"
         "                           line whose switch listens and is not in a call\n"
         "  -t, --tcp-port PORT      callers dial in on TCP port PORT, 0 for none, auto for\n"
         "                           one the system picks (2323)\n"
         "      --port-file FILE     write the TCP port to FILE once it listens\n"
         "  -b, --bind ADDR          the address callers dial in on (127.0.0.1, this machine\n"
         "                           only); 0.0.0.0 or :: takes callers from the network:\n"
         "                           WARNING, anyone who reaches the port reaches the BBS\n"
         "  -n, --max-callers N      TCP callers beyond those on the lines: N - 1 wait their\n"
         "                           turn and ring when a line is free; one more hears\n"
         "                           BUSY (1)\n"
         "  -m, --calls-a-minute N   calls one address may start a minute, 0 for no limit;\n"
         "                           BUSY beyond it (10)\n"
         "      --limit-loopback     the limit holds for this machine's callers too\n"
         "      --ssh-port PORT      also take SSH callers on PORT (auto: one the\n"
         "                           system picks), at the -b address, into the same\n"
         "                           lines; 0 for none (0)\n"
         "      --ssh-port-file FILE write the SSH port to FILE once it listens\n"
         "      --ssh-host-key FILE  an SSH host key (private, mode 600), again for\n"
         "                           more; none: ssh_host_ed25519_key in $STATE_DIRECTORY\n"
         "                           or beside the port file, made at the first start\n"
         "      --ssh-users FILE     lines \"NAME HASH\" (crypt(3)): only these may call\n"
         "                           by SSH; without it any user name is taken, with no\n"
         "                           password or any\n"
         "  -r, --rate TEXT          CONNECT rate for TCP callers (2400)\n"
         "      --raw-tcp            TCP callers are plain byte streams, not telnet (no\n"
         "                           option offers, no IAC doubling, no CR NUL)\n"
         "      --socket-group GROUP the lines' sockets' group (default: the group of the\n"
         "                           directory each is in, a node's user's own)\n"
         "      --socket-mode MODE   the lines' sockets' mode, octal (0660)\n"
         "  -c, --control PATH       also take script commands on a unix socket at PATH\n"
         "  -w, --carrier-wait SECS  factory S7: how long ATA waits for a carrier (10)\n"
         "      --escape             the lines' modems take +++ from the switch (factory S2\n"
         "                           43); without it S2 is 255, no escape, so an echoed +++\n"
         "                           from a caller cannot end his call (S2=43 in the init\n"
         "                           string turns it on too)\n"
         "  -q, --quiet              no log on standard error\n"
         "  -h, --help               this text\n"
         "  -V, --version            the version\n"
         "Dialling out, instead of serving lines:\n"
         "      --dial-out PATH      a pseudo-terminal linked at PATH is the modem's DTE side;\n"
         "                           ATDT HOST[:PORT] (23) or a phonebook number calls out\n"
         "      --phonebook FILE     lines \"NUMBER HOST[:PORT]\"; numbers match by digits\n"
         "      --allow-remote       dial addresses beyond this machine (default: loopback\n"
         "                           only)\n"
         "      --connect-on-tcp     CONNECT when the connection is up, not at the far\n"
         "                           end's first byte\n"
         "      --dte-rate RATE      the line's locked rate (and the CONNECT rate unless -r)\n"
         "  (-r, --raw-tcp and -w apply too; S7 is 30 unless -w says otherwise)\n"
         "Script commands come from the file SCRIPT (- for standard input), or from\n"
         "standard input when it is not a terminal, and from the control socket, one a line:\n"
         "  voice | data RATE [TEXT] | hangup | ring | send TEXT | quit\n"
         "  (in a hunt group, @N after the command word, or after the rate, names line N)\n"
         "TCP callers speak telnet: the modem offers WILL ECHO and SUPPRESS-GO-AHEAD, so a\n"
         "telnet client types in character mode with the BBS's echo, and agrees to BINARY.\n"
         "While no serial client is connected, a connected call's data is held (up to\n"
         "64 KiB) for the next one; the call and DTR stay as they were. RING and the other\n"
         "command-state results are not held: a caller who hung up meanwhile is gone.\n";
}

ParseOutcome ParseOptions(int argc, char** argv, Options& options, std::string* error) {
  enum { kRawTcp = 1000, kPortFile, kLimitLoopback, kDialOut, kPhonebook, kAllowRemote,
         kAnswerOnConnect, kDteRate, kSocketGroup, kSocketMode, kSshPort, kSshPortFile,
         kSshHostKey, kSshUsers, kEscape };
  static const option kLong[] = {
      {"line", required_argument, nullptr, 'l'},
      {"tcp-port", required_argument, nullptr, 't'},
      {"bind", required_argument, nullptr, 'b'},
      {"max-callers", required_argument, nullptr, 'n'},
      {"port-file", required_argument, nullptr, kPortFile},
      {"calls-a-minute", required_argument, nullptr, 'm'},
      {"limit-loopback", no_argument, nullptr, kLimitLoopback},
      {"rate", required_argument, nullptr, 'r'},
      {"raw-tcp", no_argument, nullptr, kRawTcp},
      {"dial-out", required_argument, nullptr, kDialOut},
      {"phonebook", required_argument, nullptr, kPhonebook},
      {"allow-remote", no_argument, nullptr, kAllowRemote},
      {"connect-on-tcp", no_argument, nullptr, kAnswerOnConnect},
      {"dte-rate", required_argument, nullptr, kDteRate},
      {"socket-group", required_argument, nullptr, kSocketGroup},
      {"socket-mode", required_argument, nullptr, kSocketMode},
      {"ssh-port", required_argument, nullptr, kSshPort},
      {"ssh-port-file", required_argument, nullptr, kSshPortFile},
      {"ssh-host-key", required_argument, nullptr, kSshHostKey},
      {"ssh-users", required_argument, nullptr, kSshUsers},
      {"control", required_argument, nullptr, 'c'},
      {"carrier-wait", required_argument, nullptr, 'w'},
      {"escape", no_argument, nullptr, kEscape},
      {"quiet", no_argument, nullptr, 'q'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  optind = 0;  // 0, not 1: getopt forgets a parse that stopped inside a word like -hV
  opterr = 0;
  int c;
  bool linesGiven = false;
  bool carrierWaitGiven = false;
  const char* answeringOption = nullptr;  // the last option for the answering lines given
  while ((c = getopt_long(argc, argv, ":l:t:b:n:m:r:c:w:qhV", kLong, nullptr)) != -1) {
    unsigned long n = 0;
    switch (c) {
      case 'l': {
        std::string path;
        if (!LinePath(optarg, &path, error)) return ParseOutcome::Error;
        if (!linesGiven) options.host.linePaths.clear();  // the first -l replaces COM1
        linesGiven = true;
        options.host.linePaths.push_back(path);
        answeringOption = "-l";
        break;
      }
      case 't':
        answeringOption = "-t";
        options.host.tcpAuto = std::string_view(optarg) == "auto";
        if (options.host.tcpAuto) {
          options.host.tcpPort = 0;
          break;
        }
        if (!Number(optarg, 65535, n)) {
          *error = std::string("bad TCP port '") + optarg + "'";
          return ParseOutcome::Error;
        }
        options.host.tcpPort = static_cast<std::uint16_t>(n);
        break;
      case 'b':
        answeringOption = "-b";
        if (!*optarg) {
          *error = "the bind address cannot be empty";
          return ParseOutcome::Error;
        }
        options.host.bindAddress = optarg;
        break;
      case 'n':
        answeringOption = "-n";
        if (!Number(optarg, 64, n) || n < 1) {
          *error = std::string("bad caller count '") + optarg + "' (1..64)";
          return ParseOutcome::Error;
        }
        options.host.maxCallers = static_cast<unsigned>(n);
        break;
      case kPortFile:
        answeringOption = "--port-file";
        if (!*optarg) {
          *error = "the port file cannot be empty";
          return ParseOutcome::Error;
        }
        options.host.portFile = optarg;
        break;
      case 'm':
        answeringOption = "-m";
        if (!Number(optarg, 100000, n)) {
          *error = std::string("bad call limit '") + optarg + "' (0..100000 a minute)";
          return ParseOutcome::Error;
        }
        options.host.callsPerMinute = static_cast<unsigned>(n);
        break;
      case kLimitLoopback:
        answeringOption = "--limit-loopback";
        options.host.limitLoopback = true;
        break;
      case 'r':
        // CONNECT's rate is what the switch reads as the call's speed: a number alone.
        if (!Number(optarg, 999999, n) || n == 0) {
          *error = std::string("-r ") + optarg + ": the rate is a number of bits a second (2400)";
          return ParseOutcome::Error;
        }
        options.host.rate = optarg;
        options.dialOut.rate = optarg;
        break;
      case kRawTcp:
        options.host.rawTcp = true;
        options.dialOut.rawTcp = true;
        break;
      case kSshPort:
        answeringOption = "--ssh-port";
        options.host.sshAuto = std::string_view(optarg) == "auto";
        if (options.host.sshAuto) {
          options.host.sshPort = 0;
          break;
        }
        if (!Number(optarg, 65535, n)) {
          *error = std::string("--ssh-port: bad port '") + optarg + "'";
          return ParseOutcome::Error;
        }
        options.host.sshPort = static_cast<std::uint16_t>(n);
        break;
      case kSshPortFile:
      case kSshHostKey:
      case kSshUsers:
        if (!*optarg) {
          *error = std::string("option needs a file: ") + argv[optind - 1];
          return ParseOutcome::Error;
        }
        answeringOption = argv[optind - 1];
        if (c == kSshPortFile) options.host.sshPortFile = optarg;
        else if (c == kSshHostKey) options.host.sshHostKeys.push_back(optarg);
        else options.host.sshUsers = optarg;
        break;
      case 'c':
        answeringOption = "-c";
        options.host.controlPath = optarg;
        break;
      case kSocketGroup:
        if (!*optarg) {
          *error = "--socket-group: the group cannot be empty";
          return ParseOutcome::Error;
        }
        options.host.socketAccess.group = optarg;
        break;
      case kSocketMode:
        options.host.socketAccess.mode = ParseSocketMode(optarg);
        if (!options.host.socketAccess.mode) {
          *error = std::string("--socket-mode: '") + optarg + "' is no mode (octal, at most 0777)";
          return ParseOutcome::Error;
        }
        break;
      case 'w':
        if (!Number(optarg, 255, n)) {
          *error = std::string("bad carrier wait '") + optarg + "' (0..255 seconds)";
          return ParseOutcome::Error;
        }
        options.host.carrierWait = static_cast<unsigned>(n);
        carrierWaitGiven = true;
        break;
      case kDialOut:
        if (!*optarg) {
          *error = "the dial-out path cannot be empty";
          return ParseOutcome::Error;
        }
        options.dialOut.path = optarg;
        break;
      case kPhonebook:
        options.dialOut.phonebookPath = optarg;
        break;
      case kAllowRemote:
        options.dialOut.allowRemote = true;
        break;
      case kAnswerOnConnect:
        options.dialOut.answerOnConnect = true;
        break;
      case kDteRate:
        if (!Number(optarg, 230400, n) || !DteSpeedOf(static_cast<unsigned>(n))) {
          *error = std::string("--dte-rate ") + optarg + ": no such rate (" + DteRateList() + ")";
          return ParseOutcome::Error;
        }
        options.dialOut.dteRate = static_cast<unsigned>(n);
        break;
      case kEscape:
        options.host.escape = true;  // the dial-out modem has its escape anyway
        break;
      case 'q':
        options.quiet = true;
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
  if (optind < argc) options.host.scriptPath = argv[optind++];
  if (optind < argc) {
    *error = std::string("unexpected argument: ") + argv[optind];
    return ParseOutcome::Error;
  }
  if (!options.host.portFile.empty() && options.host.tcpPort == 0 && !options.host.tcpAuto) {
    *error = "--port-file needs a TCP port (-t PORT or -t auto)";
    return ParseOutcome::Error;
  }
  const bool ssh = options.host.sshPort != 0 || options.host.sshAuto;
  if (!ssh && (!options.host.sshPortFile.empty() || !options.host.sshHostKeys.empty() ||
               !options.host.sshUsers.empty())) {
    *error = "--ssh-port-file, --ssh-host-key and --ssh-users go with --ssh-port";
    return ParseOutcome::Error;
  }
  if (ssh && options.host.tcpPort != 0 && options.host.sshPort == options.host.tcpPort) {
    *error = "the SSH port and the TCP port cannot be the same";
    return ParseOutcome::Error;
  }
  if (carrierWaitGiven) options.dialOut.carrierWait = options.host.carrierWait;
  const DialOutOptions plain;
  if (options.dialOut.path.empty() &&
      (!options.dialOut.phonebookPath.empty() || options.dialOut.allowRemote ||
       options.dialOut.answerOnConnect || options.dialOut.dteRate != plain.dteRate)) {
    *error = "--phonebook, --allow-remote, --connect-on-tcp and --dte-rate go with --dial-out";
    return ParseOutcome::Error;
  }
  if (!options.dialOut.path.empty() && answeringOption) {
    *error = std::string(answeringOption) +
             " serves lines to the switch; --dial-out makes a modem for a caller instead: "
             "run one twmodem for each";
    return ParseOutcome::Error;
  }
  return ParseOutcome::Run;
}

}  // namespace tw::twmodem
