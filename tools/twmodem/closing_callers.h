// Callers being let go. A call's end reaches the caller after every byte the modem took for
// him, and without a reset that would throw those bytes away: each connection has what is
// left of his bytes sent as he takes them, what he still types read and dropped (input left
// unread at the close makes the kernel reset the connection, and a reset discards what he has
// not read yet), then its write side shut, so he sees the end after the last byte; it is
// closed once he closes too, or once the kernel has nothing more for him and he has not
// closed within kStall.
//
// A caller who stops reading is not waited for long: one who has taken nothing for kStall
// (counted from his last taking, before the hang-up too: a program that hung up after its
// own closing wait has waited for him already) while bytes wait for him, or who is not done
// within kLimit, is cut off with a reset (what
// is left would never reach him, and the connection goes at once instead of lingering in
// the kernel).
#pragma once

#include <chrono>
#include <list>
#include <string>

#include "tools/twmodem/poll_set.h"

namespace tw::twmodem {

class ClosingCallers {
 public:
  // Longer than the gaps between a slow reader's window updates (on loopback a 64 KiB
  // segment's worth), short beside twline's closing wait, which the program waited already.
  static constexpr auto kStall = std::chrono::seconds(2);
  static constexpr auto kLimit = std::chrono::seconds(30);

  ClosingCallers() = default;
  ClosingCallers(const ClosingCallers&) = delete;
  ClosingCallers& operator=(const ClosingCallers&) = delete;
  ~ClosingCallers() { CloseAll(); }

  // Takes fd over. pending: his bytes the modem still holds; logName: how the log names him,
  // with his line; tookAt: when he last took bytes.
  void Take(int fd, std::string pending, std::string logName, Time now, Time tookAt);

  void AddTo(PollSet& set);
  // The time limits, once a round.
  void Sweep(Time now);
  // The modem is ending: what the kernel takes now is sent, and every connection is closed.
  void CloseAll();

  bool Empty() const { return closing_.empty(); }

 private:
  struct Closing {
    int fd = -1;
    std::string pending;
    std::string name;
    Time since{};
    Time tookAt{};
    int queued = -1;  // the kernel's unsent bytes when last looked at
    bool shut = false;
    bool peerClosed = false;
  };

  // A round on one connection; false once it is closed.
  bool Serve(Closing& c, bool readable, Time now);
  void Finish(Closing& c, bool cutOff, const char* why);

  std::list<Closing> closing_;
};

}  // namespace tw::twmodem
