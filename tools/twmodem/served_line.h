// One line of the hunt group as the modem serves it at ./COMn: its Hayes modem, the serial
// client holding it over RFC 2217, the call on it, and the hand-over between two clients.
//   - One RFC 2217 client at a time holds the line. A second while the holder is connected
//     is told who holds the line (line_holder.h) and closed; one that comes while the holder
//     is leaving (its end closed, what it sent not yet all read: a switch handing its call
//     over) waits for that, up to kHandOverWait, and takes the line. DTR keeps its last
//     setting across connections, and so does the call.
//   - While no serial client is connected, a connected call's data for the DTE waits in a
//     backlog of at most 64 KiB, delivered to the next client (the program that takes the
//     call over); bytes beyond that are dropped, and so is the backlog when the call ends.
//     What the modem says in command state (RING, OK, NO CARRIER) with no client is dropped
//     at once: a caller who rang while nobody listened is gone, as on a telephone line.
//   - Nothing is lost on the way while both ends read: when the caller reads slower than the
//     serial client writes, the client is asked to pause (FLOWCONTROL-SUSPEND) until the
//     caller has caught up, and a client that does not pause is no longer read; a caller
//     who types faster than the serial client (or the backlog) takes it is not read until
//     there is room again, so TCP holds him back.
// With more than one line, every log line about a line starts with its path.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/twmodem/hayes_names.h"
#include "tools/twmodem/caller_framing.h"
#include "tools/twmodem/closing_callers.h"
#include "tools/twmodem/hunt.h"
#include "tools/twmodem/poll_set.h"
#include "tools/twmodem/rfc2217_server.h"
#include "tools/twmodem/sockets.h"

namespace tw::twmodem {

// The caller on a line: one over TCP, or one the script plays (no socket).
struct LineCaller {
  bool scripted = false;
  int fd = -1;  // TCP callers
  std::string peer;  // a TCP caller's address and port
  std::string name;
  std::string user;  // caller ID NAME (an SSH caller's user name)
  CallerFraming framing{true};
  Outbox out{256 * 1024};
  // When he last took bytes from out, or out last began to fill.
  Time tookAt{};
  std::size_t sentSeen = 0;  // out.Sent() when last looked at
  int unsentSeen = 0;        // the kernel's queue for him when last looked at
};

class ServedLine {
 public:
  // named: the log names the line (there are others). escape: the modem takes +++ from its
  // DTE as it comes from the factory; else only once the DTE sets S2 below 128.
  ServedLine(std::size_t at, std::string socketPath, unsigned carrierWait, Hunt& hunt,
             bool named, bool escape = false)
      : index(at), path(std::move(socketPath)), modem(carrierWait, false, escape), hunt_(hunt),
        named_(named) {}
  ServedLine(const ServedLine&) = delete;
  ServedLine& operator=(const ServedLine&) = delete;

  void Log(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  // Takes the line's socket; false with the reason.
  bool Listen(const SocketAccess& access, std::string* why);
  // Where a caller let go goes for his last bytes to reach him; without, he is closed
  // after what the socket takes at once.
  void LetCallersGoThrough(ClosingCallers* closing) { closing_ = closing; }
  // Closes the serial client and the one waiting for it.
  void CloseClients(const char* why);
  // Closes the line's socket and takes its path away.
  void CloseListener();

  // Its sockets in the round, and its deadlines; each event ends with Apply.
  void AddTo(PollSet& set);
  // The hand-over's time limit and the modem's due ticks.
  void Tick(Time now);
  // What the hunt needs to know of it now.
  Hunt::LineNow Now() const {
    return {server_.has_value(), modem.Dtr(), !caller && modem.State() == LineState::OnHook};
  }

  // Routes what the modem has said and done since the last time: to the DTE (or the
  // backlog), to the caller, into the lines' states and the hunt.
  void Apply();

  // ---- the call
  // The call ends from the caller's side: he is let go and the modem hears it.
  void CallerLeft(const char* why, Time now);
  // The caller is let go (what is queued for him is sent first), and the modem is not told.
  void DropCaller(const char* why);
  // A TCP caller still ringing here once the serial client has gone with nobody to take the
  // line after it: he is taken off the line (the ringing stops) for the hunt to ring elsewhere.
  std::optional<LineCaller> TakeBackRinging(Time now);

  std::size_t index;  // in the hunt order, from 0
  std::string path;
  HayesModem modem;
  std::optional<LineCaller> caller;

  // What one read from the serial client or the caller takes at most.
  static constexpr std::size_t kReadSize = 16 * 1024;

 private:
  // ---- the serial client (serial_client.cpp)
  void AcceptSerial(Time now);
  void TakeSerial(int fd);
  void CloseSerial(const char* why);
  void ReadSerial(Time now);
  void SerialWriteFailed();
  void ReadCaller(Time now);
  void FromCaller(std::string_view data, const std::vector<std::size_t>& breaks, Time now);
  void ToDte(std::string_view bytes, bool online);
  void PaceSerial();
  bool RoomForCaller() const;
  bool RoomForSerial() const;
  bool CallerStalled(Time now) const;
  void NoteCallerTook(Time now);

  Hunt& hunt_;
  bool named_;
  ClosingCallers* closing_ = nullptr;
  int listener_ = -1;
  bool ownPath_ = false;
  bool lastDcd_ = false;
  int serial_ = -1;
  std::optional<Rfc2217Server> server_;
  Outbox serialOut_{256 * 1024};
  // A write to the client failed (it has closed): nothing more is sent, and it is closed
  // once what it wrote before it went has been read, so its last DTR counts.
  bool serialWriteFailed_ = false;
  pid_t holder_ = 0;  // the serial client's process
  int next_ = -1;  // a client waiting for the leaving holder
  Time nextDeadline_{};
  std::string backlog_;
  bool backlogFull_ = false;
};

}  // namespace tw::twmodem
