// The name lookup runs on a thread of its own so that the caller can stop waiting for it:
// getaddrinfo has no time limit of its own beyond the resolver's, which may be many seconds.
// A lookup that outlives its wait finishes on its own and frees what it shares.
#include "platform/linux/tcp_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace tw::linux_platform {

namespace {

using Clock = std::chrono::steady_clock;

struct Lookup {
  std::mutex mutex;
  std::condition_variable done;
  bool finished = false;
  int status = 0;
  addrinfo* result = nullptr;
  ~Lookup() {
    if (result) ::freeaddrinfo(result);
  }
};

// The addresses of host:port, or null with the reason once the deadline passes.
std::shared_ptr<Lookup> Resolve(const std::string& host, int port, Clock::time_point deadline,
                                std::string* why) {
  auto lookup = std::make_shared<Lookup>();
  try {
    std::thread([lookup, host, service = std::to_string(port)] {
      // Signals are the program's own flow's to take, as on the line's reader thread.
      sigset_t all;
      sigfillset(&all);
      pthread_sigmask(SIG_BLOCK, &all, nullptr);
      addrinfo hints{};
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICSERV;
      addrinfo* result = nullptr;
      const int status = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &result);
      std::lock_guard<std::mutex> lock(lookup->mutex);
      lookup->status = status;
      lookup->result = result;
      lookup->finished = true;
      lookup->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    *why = "cannot look up " + host + " (no thread for it)";
    return nullptr;
  }
  std::unique_lock<std::mutex> lock(lookup->mutex);
  if (!lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; })) {
    *why = "no answer looking up " + host;
    return nullptr;
  }
  if (lookup->status != 0) {
    *why = "cannot look up " + host + " (" + ::gai_strerror(lookup->status) + ")";
    return nullptr;
  }
  return lookup;
}

// One address: a non-blocking connect waited for until the deadline. The socket, or -1 with
// errno set (ETIMEDOUT when time ran out).
int ConnectOne(const addrinfo& a, Clock::time_point deadline) {
  const int fd = ::socket(a.ai_family, a.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a.ai_protocol);
  if (fd < 0) return -1;
  if (::connect(fd, a.ai_addr, a.ai_addrlen) == 0) return fd;
  if (errno != EINPROGRESS) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd p{fd, POLLOUT, 0};
    const int ready = left.count() > 0 ? ::poll(&p, 1, static_cast<int>(left.count())) : 0;
    if (ready < 0 && errno == EINTR) continue;
    int error = ETIMEDOUT;
    if (ready > 0) {
      socklen_t size = sizeof error;
      if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
      if (error == 0) return fd;
    }
    ::close(fd);
    errno = error;
    return -1;
  }
}

}  // namespace

int ConnectTcp(const std::string& host, int port, std::chrono::milliseconds limit,
               std::string* why) {
  const auto deadline = Clock::now() + limit;
  std::string reason;
  const std::string where = host + " port " + std::to_string(port);
  const auto lookup = Resolve(host, port, deadline, &reason);
  if (!lookup) {
    if (why) *why = reason;
    return -1;
  }
  int error = ETIMEDOUT;
  for (const addrinfo* a = lookup->result; a; a = a->ai_next) {
    if (Clock::now() >= deadline) break;
    const int fd = ConnectOne(*a, deadline);
    if (fd >= 0) {
      const int on = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      return fd;
    }
    error = errno;
  }
  if (why) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    *why = error == ETIMEDOUT ? "no answer from " + where + " within " + std::to_string(seconds) +
                                    " seconds"
                              : "cannot connect to " + where + " (" + std::strerror(error) + ")";
  }
  return -1;
}

}  // namespace tw::linux_platform
