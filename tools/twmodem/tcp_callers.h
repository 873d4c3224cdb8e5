// The TCP callers before they are on a line: taken from the listener, screened, waiting,
// rung or told BUSY, each as the hunt (hunt.h) decides; the sockets are kept here. A caller
// not on a line is read only for his telnet answers; what else he sends is dropped.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/twmodem/caller_framing.h"
#include "tools/twmodem/hunt.h"
#include "tools/twmodem/poll_set.h"
#include "tools/twmodem/served_line.h"
#include "tools/twmodem/sockets.h"

namespace tw::twmodem {

struct TcpCallerRules {
  std::string rate;        // CONNECT rate
  bool rawTcp = false;     // no telnet
  unsigned callsPerMinute = 0;  // for the log: the hunt keeps the limit
};

class TcpCallers {
 public:
  using Lines = std::vector<std::unique_ptr<ServedLine>>;
  TcpCallers(TcpCallerRules rules, Hunt& hunt, Lines& lines)
      : rules_(std::move(rules)), hunt_(hunt), lines_(lines) {}
  TcpCallers(const TcpCallers&) = delete;
  TcpCallers& operator=(const TcpCallers&) = delete;

  // Listens at the address; port is the one asked for (0: any free one), then the one
  // taken. False with the reason.
  bool Listen(const std::string& address, std::uint16_t& port, std::string* why);

  void AddTo(PollSet& set);
  // Rings, lets wait or refuses the callers as the hunt says now.
  void Serve(Time now);

  // A caller who came another way (an SSH channel's shell, handed over as one end of a
  // socket pair): key from NewCaller, already let in by the hunt (held); he qualifies now and
  // is rung, waits or hears BUSY as a TCP caller does, with no telnet. name is how the log
  // calls him, user his caller ID NAME.
  Hunt::CallerKey NewCaller() { return nextCaller_++; }
  void Adopt(Hunt::CallerKey key, int fd, std::string peer, std::string name, std::string user);

  void CloseWaiting();
  // The hunt gave this screened caller's place to a newcomer: BUSY, and closed. False when
  // the caller is not one of these.
  bool Displace(Hunt::CallerKey key);
  void CloseListener() { CloseFd(listener_); }

 private:
  // A TCP caller not on a line yet: screened until he qualifies, then waiting for a line.
  struct Prospect {
    Hunt::CallerKey key = 0;
    int fd = -1;
    std::string peer;
    std::string name;  // empty: "TCP caller PEER"
    std::string user;  // caller ID NAME, if any
    CallerFraming framing{true};
    Outbox out{4096};
  };

  static std::string Who(const Prospect& p) {
    return p.name.empty() ? "TCP caller " + p.peer : p.name;
  }
  void Accept(Time now);
  void Read(std::size_t index);
  bool Ring(ServedLine& line, Prospect& prospect, Time now);
  void Busy(int& fd, const std::string& peer, const char* why);

  TcpCallerRules rules_;
  Hunt& hunt_;
  Lines& lines_;
  int listener_ = -1;
  Hunt::CallerKey nextCaller_ = 1;
  std::vector<Prospect> prospects_;  // in order of arrival
  std::optional<Time> acceptRest_;   // out of descriptors: the listener rests until then
  bool outOfDescriptors_ = false;    // said once until a caller is taken again
  std::string lastOverLimit_;        // the last address told it is over its limit
};

}  // namespace tw::twmodem
