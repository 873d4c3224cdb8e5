// The running modem: one poll() loop around a hunt group of Hayes modems, one a line, their
// serial clients and their callers. Sockets in the loop:
//   - each line's socket (./COMn): its serial client and the call on it (served_line.h).
//   - the TCP listener: each connection is a caller. Who rings which line, who waits and
//     who hears BUSY is the hunt's rule (hunt.h): a caller rings once he qualifies, on the
//     first line in the order given whose switch listens and which is not in a call; until
//     then he is only screened, and one who leaves meanwhile leaves no trace on any line
//     (tcp_callers.h). Out of descriptors, the listener rests a moment: it stays readable,
//     and the loop would spin on it.
//   - the script input and the control socket: scripted calls (script_commands.h).
//   - a signalfd for SIGINT and SIGTERM.
// The poll timeout is the modems' next deadline (and, under a service manager with a
// watchdog, its next keep-alive), so nothing spins.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/service_notify.h"
#include "tools/twmodem/hayes_names.h"
#include "tools/twmodem/hunt.h"
#include "tools/twmodem/script.h"
#include "tools/twmodem/script_commands.h"
#include "tools/twmodem/served_line.h"
#include "tools/twmodem/socket_access.h"
#include "tools/twmodem/ssh_callers.h"
#include "tools/twmodem/tcp_callers.h"

namespace tw::twmodem {

struct HostOptions {
  std::vector<std::string> linePaths = {"COM1"};  // the hunt group, in hunting order
  std::string controlPath;    // empty: no control socket
  std::uint16_t tcpPort = 2323;  // 0: no TCP callers, unless tcpAuto
  bool tcpAuto = false;          // a port the system picks
  std::string portFile;          // where the port is written once listening; empty: nowhere
  std::string bindAddress = "127.0.0.1";  // where TCP callers are taken
  unsigned maxCallers = 1;    // TCP callers beyond the lines' own: maxCallers - 1 may wait
  std::string rate = "2400";  // CONNECT rate for TCP callers
  bool rawTcp = false;
  unsigned carrierWait = 10;  // factory S7, seconds
  bool escape = false;  // factory S2 43: the DTE's +++ escapes; else 255 (no escape)
  unsigned callsPerMinute = 10;  // calls one address may start a minute; 0: no limit
  bool limitLoopback = false;    // the limit holds for loopback callers too
  SocketAccessOptions socketAccess;  // the lines' sockets' group and mode
  std::uint16_t sshPort = 0;     // 0: no SSH callers, unless sshAuto
  bool sshAuto = false;
  std::string sshPortFile;
  std::vector<std::string> sshHostKeys;  // none: the key made in the state directory
  std::string sshUsers;                  // empty: the open door
  std::string scriptPath;  // a file of script commands, "-" standard input; empty: standard
                           // input unless it is a terminal
};

class ModemHost {
 public:
  explicit ModemHost(HostOptions options);
  ~ModemHost();
  ModemHost(const ModemHost&) = delete;
  ModemHost& operator=(const ModemHost&) = delete;

  // Takes the sockets; false with the reason when the line cannot be served.
  bool Start(std::string* why);
  // The exit status for a Start that failed: 2 when a file was refused by the rules.
  int StartFailure() const { return refusedFile_ ? 2 : 1; }
  // Serves until quit or a signal.
  void Run();

 private:
  void Poll();
  std::string Execute(const ScriptCommand& cmd, Time now);
  void Shutdown();

  HostOptions options_;
  Hunt hunt_;
  ClosingCallers closing_;  // outlives the lines, which hand their callers to it
  std::vector<std::unique_ptr<ServedLine>> lines_;
  TcpCallers callers_;
  SshCallers ssh_;
  ScriptCommands commands_;
  bool quit_ = false;
  int signalFd_ = -1;
  bool ownPortFile_ = false;
  // The service manager, when one runs the modem: ready once every socket listens, and a
  // keep-alive from the poll loop at a third of its limit (a deadline of the poll).
  linux_platform::SystemdNotifier service_;
  std::optional<Time> nextAlive_;
  bool ownSshPortFile_ = false;
  bool refusedFile_ = false;
};

}  // namespace tw::twmodem
