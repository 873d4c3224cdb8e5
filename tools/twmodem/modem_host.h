// The running modem: one poll() loop around a hunt group of Hayes modems, one a line, their
// serial clients and their callers. Sockets in the loop:
//   - each line's socket (./COMn): one RFC 2217 client at a time, its holder. A second while
//     the holder is connected is told who holds the line (line_holder.h) and closed; one
//     that comes while the holder is leaving (its end closed, what it sent not yet all
//     read: a switch handing its call over) waits for that, up to kHandOverWait, and takes
//     the line. DTR keeps its last setting across connections, and so does the call.
//   - the TCP listener: each connection is a caller. Who rings which line, who waits and
//     who hears BUSY is the hunt's rule (hunt.h): a caller rings once he qualifies, on the
//     first line in the order given whose switch listens and which is not in a call; until
//     then he is only screened, and one who leaves meanwhile leaves no trace on any line.
//     Out of descriptors, the listener rests a moment: it stays readable, and the loop
//     would spin on it.
//   - the script input (script_input.h) and the control socket: scripted calls, one command
//     a line, each for the line it names ("@2"), the first by default.
//   - a signalfd for SIGINT and SIGTERM.
// Each line keeps its own modem state (command or online, DTR, DCD, S-registers) and its
// own hand-over hold: while no serial client is connected, a connected call's data for the
// DTE waits in a backlog of at most 64 KiB, delivered to the next client (the program that
// takes the call over); bytes beyond that are dropped, and so is the backlog when the call
// ends. What the modem says in command state (RING, OK, NO CARRIER) with no client is
// dropped at once: a caller who rang while nobody listened is gone, as on a telephone line.
// Nothing is lost on the way while both ends read: when the caller reads slower than the
// serial client writes, the client is asked to pause (FLOWCONTROL-SUSPEND) until the
// caller has caught up, and a client that does not pause is no longer read; a caller who
// types faster than the serial client (or the backlog) takes it is not read until there is
// room again, so TCP holds him back. The poll timeout is the modems' next deadline, so
// nothing spins. With more than one line, every log line about a line starts with its path.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/twmodem/caller_framing.h"
#include "tools/twmodem/hayes_names.h"
#include "tools/twmodem/hunt.h"
#include "tools/twmodem/rfc2217_server.h"
#include "tools/twmodem/script.h"
#include "tools/twmodem/script_input.h"
#include "tools/twmodem/sockets.h"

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
  unsigned callsPerMinute = 10;  // calls one address may start a minute; 0: no limit
  bool limitLoopback = false;    // the limit holds for loopback callers too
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
  // Serves until quit or a signal.
  void Run();

 private:
  struct Caller {
    bool scripted = false;
    int fd = -1;  // TCP callers
    std::string name;
    CallerFraming framing{true};
    Outbox out{256 * 1024};
  };
  struct Line {
    Line(std::size_t at, std::string socketPath, unsigned carrierWait)
        : index(at), path(std::move(socketPath)), modem(carrierWait) {}
    std::size_t index;  // in the hunt order, from 0
    std::string path;
    int listener = -1;
    bool ownPath = false;
    HayesModem modem;
    bool lastDcd = false;
    int serial = -1;
    std::optional<Rfc2217Server> server;
    Outbox serialOut{256 * 1024};
    // A write to the client failed (it has closed): nothing more is sent, and it is closed
    // once what it wrote before it went has been read, so its last DTR counts.
    bool serialWriteFailed = false;
    pid_t holder = 0;  // the serial client's process
    int next = -1;     // a client waiting for the leaving holder
    Time nextDeadline{};
    std::string backlog;
    bool backlogFull = false;
    std::optional<Caller> caller;
    Hunt::LineNow Now() const {
      return {server.has_value(), modem.Dtr(),
              !caller && modem.State() == LineState::OnHook};
    }
  };
  // A TCP caller not on a line yet: screened until he qualifies, then waiting for a line.
  struct Prospect {
    Hunt::CallerKey key = 0;
    int fd = -1;
    std::string peer;
    CallerFraming framing{true};
    Outbox out{4096};
  };
  struct Control {
    int fd = -1;
    std::string input;
    Outbox out{64 * 1024};
  };
  enum class Source : std::uint8_t {
    Signal, LineListener, Serial, TcpListener, Caller, Prospect, ControlListener, Control, Script
  };

  void Poll();
  void LineLog(const Line& line, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void AcceptSerial(Line& line, Time now);
  void TakeSerial(Line& line, int fd);
  void ReadSerial(Line& line, Time now);
  void CloseSerial(Line& line, const char* why);
  void SerialWriteFailed(Line& line);
  void AcceptCaller(Time now);
  void ReadCaller(Line& line, Time now);
  void DropCaller(Line& line, const char* why);
  bool Ring(Line& line, Prospect& caller, Time now);
  void Busy(int& fd, const std::string& peer, const char* why);
  void ReadProspect(std::size_t index);
  void Serve(Time now);
  void AcceptControl();
  void ReadControl(std::size_t index, Time now);
  void ReadScript(Time now);
  std::string RunLines(std::string& input, bool eof, Time now);
  std::string Execute(const ScriptCommand& cmd, Time now);
  void Apply(Line& line);
  void ToDte(Line& line, std::string_view bytes, bool online);
  void PaceSerial(Line& line);
  bool RoomForCaller(const Line& line) const;
  void Shutdown();

  HostOptions options_;
  std::vector<std::unique_ptr<Line>> lines_;
  bool quit_ = false;

  int signalFd_ = -1;
  int tcpListener_ = -1;
  int controlListener_ = -1;
  bool ownControlPath_ = false;

  Hunt hunt_;
  Hunt::CallerKey nextCaller_ = 1;
  std::vector<Prospect> prospects_;  // in order of arrival
  std::optional<Time> acceptRest_;   // out of descriptors: the TCP listener rests until then
  bool outOfDescriptors_ = false;    // said once until a caller is taken again
  std::string lastOverLimit_;        // the last address told it is over its limit
  std::vector<Control> controls_;
  ScriptInput script_;
  std::string scriptText_;
  bool ownPortFile_ = false;
};

}  // namespace tw::twmodem
