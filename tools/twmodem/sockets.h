// The few socket chores of the modem: a unix-domain listener that will not take a path a
// live server holds (and clears a stale one), a TCP listener, accepting without
// blocking, and a bounded outgoing buffer per connection that drops whole chunks when the
// far end stops reading, so a chunk of framed wire bytes is never cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tools/twmodem/socket_access.h"

namespace tw::twmodem {

struct Listener {
  int fd = -1;
  bool removedStale = false;  // a dead server's socket file was in the way and is gone
};

// Listens on a unix stream socket at path. Refuses when path is live or is not a socket.
// With access, the socket gets its group and mode before its name appears (socket_access.h);
// note then gets what the sysop should know.
Listener ListenUnix(const std::string& path, std::string* why,
                    const SocketAccess* access = nullptr, std::string* note = nullptr);

// Listens on a numeric IPv4 or IPv6 address ("127.0.0.1", "0.0.0.0", "::"); port 0 takes
// any free port. "::" takes IPv4 callers as well.
int ListenTcp(const std::string& address, std::uint16_t port, std::string* why);
// The port a listening socket is bound to; 0 when it cannot be told.
std::uint16_t LocalPort(int fd);
// Whether an address reaches this machine alone (127.0.0.0/8, ::1).
bool IsLoopback(const std::string& address);

// A connection from a listener, non-blocking; -1 (errno set) when none is waiting. peer gets
// "address:port" and address the address alone (an IPv4 caller on an IPv6 socket as IPv4).
int AcceptConnection(int listener, std::string* peer = nullptr, std::string* address = nullptr);
// Whether the far end of a connection has already closed it (or broken it off).
bool PeerLeft(int fd);
// The bytes a TCP connection's kernel still holds for the far end; 0 when it cannot be told.
int UnsentBytes(int fd);

class Outbox {
 public:
  explicit Outbox(std::size_t limit) : limit_(limit) {}
  // False when the chunk did not fit and was dropped.
  bool Append(std::string_view chunk);
  // Writes what the socket takes now. False when the connection is broken.
  bool Flush(int fd);
  bool Empty() const { return pending_.empty(); }
  std::size_t Size() const { return pending_.size(); }
  std::string_view Pending() const { return pending_; }
  void Clear() { pending_.clear(); }
  // Every byte the socket has taken so far: a count that stands still while the far end
  // takes nothing.
  std::size_t Sent() const { return sent_; }

 private:
  std::size_t limit_;
  std::string pending_;
  std::size_t sent_ = 0;
};

void CloseFd(int& fd);

}  // namespace tw::twmodem
