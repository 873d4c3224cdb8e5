// The running modem: one poll() loop around the Hayes modem, its serial client and its
// callers. Sockets in the loop:
//   - the line socket (./COMn): one RFC 2217 client at a time; a second waits in the
//     listen queue until the first has gone. DTR keeps its last setting across connections,
//     and so does the call.
//   - the TCP listener: each connection is a caller. While a call is on the line, up to
//     maxCallers - 1 more wait their turn (each rings when the line is free, first come
//     first served; one who hangs up meanwhile leaves the queue); any beyond, or any while
//     the modem is off hook, hears BUSY.
//   - standard input and the control socket: scripted calls, one command a line.
//   - a signalfd for SIGINT and SIGTERM.
// While no serial client is connected, a connected call's data for the DTE waits in a
// backlog of at most 64 KiB, delivered to the next client (the program that takes the call
// over); bytes beyond that are dropped, and so is the backlog when the call ends. What the
// modem says in command state (RING, OK, NO CARRIER) with no client is dropped at once: a
// caller who rang while nobody listened is gone, as on a telephone line.
// Nothing is lost on the way while both ends read: when the caller reads slower than the
// serial client writes, the client is asked to pause (FLOWCONTROL-SUSPEND) until the
// caller has caught up, and a client that does not pause is no longer read; a caller who
// types faster than the serial client (or the backlog) takes it is not read until there is
// room again, so TCP holds him back. The poll timeout is the modem's next deadline, so
// nothing spins.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/twmodem/caller_framing.h"
#include "tools/twmodem/hayes.h"
#include "tools/twmodem/rfc2217_server.h"
#include "tools/twmodem/script.h"
#include "tools/twmodem/sockets.h"

namespace tw::twmodem {

struct HostOptions {
  std::string linePath = "COM1";
  std::string controlPath;    // empty: no control socket
  std::uint16_t tcpPort = 2323;  // 0: no TCP callers
  std::string bindAddress = "127.0.0.1";  // where TCP callers are taken
  unsigned maxCallers = 1;    // TCP callers at once: the one on the line and those waiting
  std::string rate = "2400";  // CONNECT rate for TCP callers
  bool rawTcp = false;
  unsigned carrierWait = 10;  // factory S7, seconds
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
  // A TCP caller waiting for the line (beyond the one on it, up to --max-callers).
  struct Waiting {
    int fd = -1;
    std::string peer;
  };
  struct Control {
    int fd = -1;
    std::string input;
    Outbox out{64 * 1024};
  };
  enum class Source : std::uint8_t {
    Signal, LineListener, Serial, TcpListener, Caller, Waiting, ControlListener, Control, Stdin
  };

  void Poll();
  void AcceptSerial(Time now);
  void ReadSerial(Time now);
  void CloseSerial(const char* why);
  void AcceptCaller(Time now);
  void ReadCaller(Time now);
  void DropCaller(const char* why);
  bool Ring(int fd, const std::string& peer, Time now);
  void ReadWaiting(std::size_t index);
  void ServeWaiting(Time now);
  void AcceptControl();
  void ReadControl(std::size_t index, Time now);
  void ReadStdin(Time now);
  std::string RunLines(std::string& input, bool eof, Time now);
  std::string Execute(const ScriptCommand& cmd, Time now);
  void Apply();
  void ToDte(std::string_view bytes, bool online);
  void PaceSerial();
  bool RoomForCaller() const;
  void Shutdown();

  HostOptions options_;
  HayesModem modem_;
  bool quit_ = false;
  bool lastDcd_ = false;

  int signalFd_ = -1;
  int lineListener_ = -1;
  int tcpListener_ = -1;
  int controlListener_ = -1;
  bool ownLinePath_ = false;
  bool ownControlPath_ = false;

  int serial_ = -1;
  std::optional<Rfc2217Server> server_;
  Outbox serialOut_{256 * 1024};
  std::string backlog_;
  bool backlogFull_ = false;

  std::optional<Caller> caller_;
  std::vector<Waiting> waiting_;  // in order of arrival
  std::vector<Control> controls_;
  bool stdinOpen_ = true;
  std::string stdinInput_;
};

}  // namespace tw::twmodem
