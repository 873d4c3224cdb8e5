/*
 * Gets the one connected socket that joins a line to an emulator on this machine, either by
 * calling out or by listening and accepting. Text is first turned into an address; then the
 * connecting loop runs alone, or a listener is opened and later handed to the accepting loop. Both
 * loops go the same round: try, let the caller's vet keep or refuse the socket, ask giveUp, check
 * a steady-clock deadline, pause. A refused socket is closed here, while a returned one belongs to
 * the caller.
 */
#include "tools/twline/tcp_far_end.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <thread>

#include "platform/linux/tcp_connect.h"
#include "tools/twline/tcp_peer.h"

namespace tw::twline {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr auto kRetryEvery = 100ms;

std::string Named(const TcpAddress& a) {
  return (a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host) + ":" +
         std::to_string(a.port);
}

// The whole text must be the number: "80x" leaves ptr short of the end and fails, and "0" and
// "65536" fail the range.
bool ParsePort(std::string_view text, int* port) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *port);
  return ec == std::errc() && ptr == end && !text.empty() && *port >= 1 && *port <= 65535;
}

// "10 s", "0.5 s"
std::string Seconds(std::chrono::milliseconds wait) {
  // Tenths are cut, not rounded: 1250 ms gives "1.2 s".
  const long long ms = wait.count();
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000) text += "." + std::to_string(ms % 1000 / 100);
  return text + " s";
}

}  // namespace

bool ParseTcpAddress(const std::string& text, bool hostOptional, TcpAddress* address,
                     std::string* why) {
  std::string host, port;
  // The last colon parts host from port, so "[::1]:5000" gives "[::1]" and "5000", and the
  // brackets are then stripped.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos) {
    port = text;
  } else {
    host = text.substr(0, colon);
    port = text.substr(colon + 1);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
      host = host.substr(1, host.size() - 2);
    // ":5000" is refused even with hostOptional; only a text without a colon may leave the host
    // out.
    if (host.empty()) {
      *why = "has no host";
      return false;
    }
  }
  if (host.empty() && !hostOptional) {
    *why = "is no HOST:PORT";
    return false;
  }
  int number = 0;
  if (!ParsePort(port, &number)) {
    *why = "has no port number (1 to 65535)";
    return false;
  }
  // Written only after every check, so a refusal leaves the caller's address as it was.
  if (!host.empty()) address->host = host;
  address->port = number;
  return true;
}

int ListenTcp(const TcpAddress& address, std::string* why) {
  if (!LoopbackOnly(address.host, why)) return -1;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(address.port);
  const int status = getaddrinfo(address.host.c_str(), service.c_str(), &hints, &found);
  if (status != 0) {
    *why = "cannot look up " + address.host + " (" + gai_strerror(status) + ")";
    return -1;
  }
  int fd = -1;
  for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
    // Non-blocking because AcceptTcp counts on accept4 returning at once when nobody waits; a
    // blocking listener would hold it past its deadline.
    fd = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(fd, a->ai_addr, a->ai_addrlen) != 0 || listen(fd, 1) != 0) {
      *why = "cannot listen on " + Named(address) + ": " + std::strerror(errno);
      close(fd);
      fd = -1;
    }
  }
  freeaddrinfo(found);
  // When socket() itself fails for each address, the loop has written no reason, so a general one
  // is given.
  if (fd < 0 && why->empty()) *why = "cannot listen on " + Named(address);
  return fd;
}

int ConnectTcpRetrying(const TcpAddress& address, std::chrono::milliseconds wait,
                       const GiveUp& giveUp, const Vet& vet, std::string* why) {
  if (!LoopbackOnly(address.host, why)) return -1;
  const auto deadline = Clock::now() + wait;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    // The floor of 1 ms covers a wait of zero and a sleep that ran slightly past the deadline.
    const int fd = linux_platform::ConnectTcp(address.host, address.port,
                                              std::max(left, std::chrono::milliseconds(1)), why);
    if (fd >= 0 && vet(fd)) return fd;
    if (fd >= 0) {
      close(fd);
      *why = "the port is held by another program";
    }
    if (giveUp(why)) return -1;
    // Stops as soon as the next try would start too late: with a 10 s wait, a failure at 9.95 s
    // returns at once, the last reason in brackets.
    if (Clock::now() + kRetryEvery > deadline) {
      *why = "no connection to " + Named(address) + " within " + Seconds(wait) + " (" + *why + ")";
      return -1;
    }
    std::this_thread::sleep_for(kRetryEvery);
  }
}

int AcceptTcp(int listener, std::chrono::milliseconds wait, const GiveUp& giveUp,
              const Vet& vet, std::string* why) {
  const auto deadline = Clock::now() + wait;
  for (;;) {
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd >= 0 && vet(fd)) {
      const int on = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return fd;
    }
    if (fd >= 0) {
      // A refused connection falls through to the same giveUp and deadline checks as an empty
      // queue, so repeated strangers cannot prolong the wait.
      close(fd);
    } else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED) {
      *why = std::string("cannot take a connection: ") + std::strerror(errno);
      return -1;
    }
    if (giveUp(why)) return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      *why = "no connection within " + Seconds(wait);
      return -1;
    }
    pollfd p{listener, POLLIN, 0};
    // Wakes on a connection, or after 100 ms at most so that giveUp is asked again. The result is
    // not needed, since accept4 finds out what happened.
    poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), kRetryEvery.count())));
  }
}

}  // namespace tw::twline
