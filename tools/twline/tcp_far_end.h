// The far end of a line handed to an emulator's serial port over TCP: one connection, made
// by twline (the emulator listens) or taken by it (the emulator connects out). Either way the
// wait is bounded and ends early when the emulator's command has gone or a signal says stop,
// so a caller is never left waiting on an emulator that will not come. The connection is on
// loopback only, and each one is vetted before it is kept: another user of the machine who
// connects first, or holds the port, must not get the call.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace tw::twline {

struct TcpAddress {
  std::string host;  // a name or address; IPv6 without brackets
  int port = 0;
};

// "HOST:PORT", "[V6]:PORT", or with hostOptional "PORT" alone (host left as given). The
// reason for a refusal follows the quoted text: "has no host".
bool ParseTcpAddress(const std::string& text, bool hostOptional, TcpAddress* address,
                     std::string* why);

// A listening socket on the address, which must be a loopback one (one connection waits at a
// time), made before the emulator starts so that it finds it. -1 with the reason.
int ListenTcp(const TcpAddress& address, std::string* why);

// Called between tries; true ends the wait (the reason in *why).
using GiveUp = std::function<bool(std::string* why)>;
// Called with each connection made or taken: true keeps it, false has it closed and the
// wait go on (the caller's call is the emulator's, not a stranger's who came first).
using Vet = std::function<bool(int fd)>;

// Connects to the address (loopback only), trying again every 100 ms until the wait is
// over. The socket (non-blocking, close-on-exec, TCP_NODELAY) or -1 with the reason.
int ConnectTcpRetrying(const TcpAddress& address, std::chrono::milliseconds wait,
                       const GiveUp& giveUp, const Vet& vet, std::string* why);

// Takes one connection from the listener, within the wait; the listener stays the caller's
// to close. The socket as above, or -1 with the reason.
int AcceptTcp(int listener, std::chrono::milliseconds wait, const GiveUp& giveUp,
              const Vet& vet, std::string* why);

}  // namespace tw::twline
