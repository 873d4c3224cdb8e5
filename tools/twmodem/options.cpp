/*
 * Turns the command line into an Options, which holds one set of fields for serving lines and
 * another for dialling out. ParseOptions gives the reader a table and a callback; the callback
 * checks and stores each value as it is met. Rules between options are tested only after the whole
 * line has been read, so the order they were given in does not affect them. The rate, raw TCP and
 * carrier wait reach both sets, while options that belong to one mode are refused with the other
 * where the final checks say so.
 */
#include "tools/twmodem/options.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>

#include "platform/option_reader.h"
#include "tools/twmodem/dte_rates.h"

namespace tw::twmodem {

namespace {

// The empty test is needed because all_of is true for an empty range. The lambda takes unsigned
// char because isdigit is undefined for a negative char, which a byte of a UTF-8 path can be.
bool AllDigits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

// "3" is ./COM3; anything else is a path. The switch opens COM1 to COM4 alone, so a number
// beyond them would serve a line no switch looks for; a path still serves one anywhere.
bool LinePath(const GivenOption& o, std::string* path, std::string* error) {
  // Digits alone choose the COM form, so a socket file whose name is just 5 has to be given as
  // ./5; the slash and dot make it a path.
  if (!AllDigits(o.value)) {
    *path = o.value;
    return true;
  }
  const auto n = WholeNumber(o.value, 1, 4);
  if (!n) {
    *error = BadValue(o, "is not a line the switch opens (COM1 to COM4; a path such as ./COM5 "
                         "serves a socket there)");
    // On refusal only *error is written; *path keeps what it had, and the caller must not use it.
    return false;
  }
  *path = "COM" + std::to_string(*n);
  return true;
}

// Built from the same table DteSpeedOf searches, so the refusal message names exactly the rates
// that are accepted: "300, 1200, 2400" and so on up to 230400.
std::string DteRateList() {
  std::string list;
  for (const DteRate& r : kDteRates) list += (list.empty() ? "" : ", ") + std::to_string(r.rate);
  return list;
}

}  // namespace

// The literals join into one static string, so the pointer stays valid for the whole run and
// nobody frees it. Defaults such as 2323 and 10 are typed in by hand: a changed default in
// HostOptions, or a new row in the option table, needs its change here too.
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

// Values are written to options as they are read, so after any outcome but Run it may be half
// filled and should not be used to start a modem.
ParseOutcome ParseOptions(int argc, char** argv, Options& options, std::string* error) {
  // Options without a short letter get ids from 1000 up, beyond any character code, so they cannot
  // collide with ids such as 'l' in the switches below.
  enum { kRawTcp = 1000, kPortFile, kLimitLoopback, kDialOut, kPhonebook, kAllowRemote,
         kAnswerOnConnect, kDteRate, kSocketGroup, kSocketMode, kSshPort, kSshPortFile,
         kSshHostKey, kSshUsers, kEscape };
  OptionTable table;
  // Each row is the long name, the short letter or 0, the argument's name or nullptr for a plain
  // flag, and the id the callback switches on. A new row needs a case there as well, or the option
  // is accepted and does nothing.
  table.options = {
      {"line", 'l', "N|PATH", 'l'},
      {"tcp-port", 't', "PORT", 't'},
      {"bind", 'b', "ADDR", 'b'},
      {"max-callers", 'n', "N", 'n'},
      {"port-file", 0, "FILE", kPortFile},
      {"calls-a-minute", 'm', "N", 'm'},
      {"limit-loopback", 0, nullptr, kLimitLoopback},
      {"rate", 'r', "TEXT", 'r'},
      {"raw-tcp", 0, nullptr, kRawTcp},
      {"dial-out", 0, "PATH", kDialOut},
      {"phonebook", 0, "FILE", kPhonebook},
      {"allow-remote", 0, nullptr, kAllowRemote},
      {"connect-on-tcp", 0, nullptr, kAnswerOnConnect},
      {"dte-rate", 0, "RATE", kDteRate},
      {"socket-group", 0, "GROUP", kSocketGroup},
      {"socket-mode", 0, "MODE", kSocketMode},
      {"ssh-port", 0, "PORT", kSshPort},
      {"ssh-port-file", 0, "FILE", kSshPortFile},
      {"ssh-host-key", 0, "FILE", kSshHostKey},
      {"ssh-users", 0, "FILE", kSshUsers},
      {"control", 'c', "PATH", 'c'},
      {"carrier-wait", 'w', "SECS", 'w'},
      {"escape", 0, nullptr, kEscape},
      {"quiet", 'q', nullptr, 'q'},
  };
  // The list starts out holding COM1, so its contents cannot tell a default from a line the user
  // asked for; this flag can.
  bool linesGiven = false;
  // The two modes have different default waits, so comparing values would not do: -w 10 equals the
  // serving default yet must still replace the dial-out one.
  bool carrierWaitGiven = false;
  std::string answeringOption;  // the last option for the answering lines given, as written
  // The callback answers with an empty string for an accepted option and with the message for a
  // refused one.
  const CommandLine line = ReadCommandLine(argc, argv, table, [&](const GivenOption& o) {
    std::string refused;
    // This first switch only notes options that make sense for serving lines, for the clash with
    // --dial-out tested at the end. Those that both modes use, -r, --raw-tcp and -w, are left out
    // on purpose. A new option for serving lines alone has to be listed here to be refused with
    // --dial-out.
    switch (o.id) {
      case 'l':
      case 't':
      case 'b':
      case 'n':
      case 'm':
      case 'c':
      case kPortFile:
      case kLimitLoopback:
      case kSshPort:
      case kSshPortFile:
      case kSshHostKey:
      case kSshUsers:
        answeringOption = o.name;
        break;
    }
    switch (o.id) {
      case 'l': {
        std::string path;
        if (!LinePath(o, &path, &refused)) return refused;
        // Cleared only once, and after the value was accepted: -l 2 -l 3 gives COM2 then COM3, and
        // that order is the hunting order.
        if (!linesGiven) options.host.linePaths.clear();  // the first -l replaces COM1
        linesGiven = true;
        options.host.linePaths.push_back(path);
        break;
      }
      case 't':
      case kSshPort: {
        const bool tcp = o.id == 't';
        // Both auto and 0 store port 0; only the flag tells "the system picks" from "none". It is
        // assigned each time, so a later -t 2400 cancels an earlier -t auto. The 65535 bound makes
        // the cast to 16 bits lossless.
        const bool automatic = o.value == "auto";
        (tcp ? options.host.tcpAuto : options.host.sshAuto) = automatic;
        const auto port = automatic ? std::optional<long>(0) : WholeNumber(o.value, 0, 65535);
        if (!port) return BadValue(o, "is not a port (0 to 65535, or auto)");
        (tcp ? options.host.tcpPort : options.host.sshPort) = static_cast<std::uint16_t>(*port);
        break;
      }
      case 'b':
        if (o.value.empty()) return BadValue(o, "is not an address");
        options.host.bindAddress = o.value;
        break;
      case 'n':
        // The lower bound of 1 is relied on elsewhere: ModemHost subtracts one from this number to
        // size its waiting room.
        if (const auto n = WholeNumber(o.value, 1, 64))
          options.host.maxCallers = static_cast<unsigned>(*n);
        else
          return BadValue(o, "is not a number of callers (1 to 64)");
        break;
      case 'm':
        // 0 is let through because it means no limit, not no calls.
        if (const auto n = WholeNumber(o.value, 0, 100000))
          options.host.callsPerMinute = static_cast<unsigned>(*n);
        else
          return BadValue(o, "is not a number of calls a minute (0 to 100000)");
        break;
      case kLimitLoopback:
        options.host.limitLoopback = true;
        break;
      case 'r':
        // CONNECT's rate is what the switch reads as the call's speed: a number alone.
        if (!WholeNumber(o.value, 1, 999999))
          return BadValue(o, "is not a rate: a number of bits a second (2400)");
        // Checked as a number but kept as the text given, because it goes into the CONNECT result
        // as text. Both modes get it, since --dial-out may still follow on the command line.
        options.host.rate = o.value;
        options.dialOut.rate = o.value;
        break;
      case kRawTcp:
        options.host.rawTcp = true;
        options.dialOut.rawTcp = true;
        break;
      case kPortFile:
      case kSshPortFile:
      case kSshHostKey:
      case kSshUsers:
        // The four file options share the empty-name check. Host keys add up when the option is
        // repeated; for the other three the last one given wins.
        if (o.value.empty()) return BadValue(o, "is not a file name");
        if (o.id == kPortFile) options.host.portFile = o.value;
        else if (o.id == kSshPortFile) options.host.sshPortFile = o.value;
        else if (o.id == kSshHostKey) options.host.sshHostKeys.push_back(o.value);
        else options.host.sshUsers = o.value;
        break;
      case kPhonebook:
        options.dialOut.phonebookPath = o.value;
        break;
      case 'c':
        options.host.controlPath = o.value;
        break;
      case kSocketGroup:
        if (o.value.empty()) return BadValue(o, "is not a group");
        options.host.socketAccess.group = o.value;
        break;
      case kSocketMode:
        options.host.socketAccess.mode = ParseSocketMode(o.value);
        if (!options.host.socketAccess.mode)
          return BadValue(o, "is not a mode (octal, at most 0777)");
        break;
      case 'w':
        // The value is the factory setting of S7, and a Hayes S-register holds one byte, hence the
        // limit of 255.
        if (const auto n = WholeNumber(o.value, 0, 255))
          options.host.carrierWait = static_cast<unsigned>(*n);
        else
          return BadValue(o, "is not a carrier wait (0 to 255 seconds)");
        carrierWaitGiven = true;
        break;
      case kDialOut:
        if (o.value.empty()) return BadValue(o, "is not a path");
        options.dialOut.path = o.value;
        break;
      case kAllowRemote:
        options.dialOut.allowRemote = true;
        break;
      case kAnswerOnConnect:
        options.dialOut.answerOnConnect = true;
        break;
      case kDteRate: {
        // The range keeps the cast lossless and the table then decides: 14400 is within the range
        // but is no entry, so it is refused. A faster rate added to kDteRates needs this upper
        // bound raised too.
        const auto n = WholeNumber(o.value, 1, 230400);
        if (!n || !DteSpeedOf(static_cast<unsigned>(*n)))
          return BadValue(o, "is no rate of the line's (" + DteRateList() + ")");
        options.dialOut.dteRate = static_cast<unsigned>(*n);
        break;
      }
      case kEscape:
        options.host.escape = true;  // the dial-out modem has its escape anyway
        break;
      case 'q':
        options.quiet = true;
        break;
    }
    return std::string();
  });
  if (line.outcome != ParseOutcome::Run) {
    *error = line.error;
    return line.outcome;
  }
  // One operand, the script, is allowed; the message names the first one too many, so "twmodem a
  // b" complains of b.
  if (line.operands.size() > 1) {
    *error = "unexpected argument: " + line.operands[1];
    return ParseOutcome::Error;
  }
  if (!line.operands.empty()) options.host.scriptPath = line.operands[0];
  // The TCP port defaults to 2323, so --port-file alone is fine; this catches an explicit -t 0.
  if (!options.host.portFile.empty() && options.host.tcpPort == 0 && !options.host.tcpAuto) {
    *error = "--port-file needs a TCP port (-t PORT or -t auto)";
    return ParseOutcome::Error;
  }
  const bool ssh = options.host.sshPort != 0 || options.host.sshAuto;
  // SSH is off by default, unlike TCP, so any of these needs --ssh-port with a port or auto beside
  // it.
  if (!ssh && (!options.host.sshPortFile.empty() || !options.host.sshHostKeys.empty() ||
               !options.host.sshUsers.empty())) {
    *error = "--ssh-port-file, --ssh-host-key and --ssh-users go with --ssh-port";
    return ParseOutcome::Error;
  }
  // The nonzero test lets both ports be auto, where each is still 0. Because TCP defaults to 2323,
  // --ssh-port 2323 is refused even without -t.
  if (ssh && options.host.tcpPort != 0 && options.host.sshPort == options.host.tcpPort) {
    *error = "the SSH port and the TCP port cannot be the same";
    return ParseOutcome::Error;
  }
  // Copied only when -w was given; otherwise the dial-out modem keeps its own default wait instead
  // of the serving one.
  if (carrierWaitGiven) options.dialOut.carrierWait = options.host.carrierWait;
  // A default-made set to compare with: the rate has no flag of its own, so only a --dte-rate that
  // differs from the default counts as given here.
  const DialOutOptions plain;
  if (options.dialOut.path.empty() &&
      (!options.dialOut.phonebookPath.empty() || options.dialOut.allowRemote ||
       options.dialOut.answerOnConnect || options.dialOut.dteRate != plain.dteRate)) {
    *error = "--phonebook, --allow-remote, --connect-on-tcp and --dte-rate go with --dial-out";
    return ParseOutcome::Error;
  }
  // Any noted option clashes, even one that switches something off, such as -t 0. With several,
  // the message names the last one given.
  if (!options.dialOut.path.empty() && !answeringOption.empty()) {
    *error = answeringOption +
             " serves lines to the switch; --dial-out makes a modem for a caller instead: "
             "run one twmodem for each";
    return ParseOutcome::Error;
  }
  return ParseOutcome::Run;
}

}  // namespace tw::twmodem
