/*
 * Opens listening unix and TCP sockets, accepts connections on them, and tells how a connection
 * stands: whether the peer has closed and how much the kernel still holds for it. The sockets it
 * listens on and accepts are non-blocking, which Outbox relies on: it queues bytes and sends what
 * the kernel takes now, keeping the rest for a later Flush. Failures to listen come back as text
 * in why, with no descriptor left open.
 */
#include "tools/twmodem/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tw::twmodem {

namespace {

bool UnixAddress(const std::string& path, sockaddr_un& addr, std::string* why) {
  addr = {};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    *why = path + ": path too long for a unix socket";
    return false;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

std::string Failed(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

Listener ListenUnix(const std::string& path, std::string* why, const SocketAccess* access,
                    std::string* note) {
  Listener l;
  sockaddr_un addr;
  if (!UnixAddress(path, addr, why)) return l;

  struct stat st {};
  // lstat does not follow a symbolic link, so a link at this path counts as something other than a
  // socket and is left alone.
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      *why = path + ": exists and is not a socket; not touching it";
      return l;
    }
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A socket's name outlives the process that bound it, so its presence proves nothing; a
    // connection that succeeds shows that somebody listens.
    bool live = probe >= 0 &&
                connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (probe >= 0) close(probe);
    if (live) {
      *why = path + ": another modem is serving this line";
      return l;
    }
    if (unlink(path.c_str()) != 0) {
      *why = Failed("removing stale " + path);
      return l;
    }
    l.removedStale = true;
  }

  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *why = Failed("socket");
    return l;
  }
  // BindWithAccess also listens and fills why itself, so this branch needs neither the plain bind
  // nor a message of its own.
  if (access) {
    std::string told;
    if (!BindWithAccess(fd, path, *access, why, &told)) {
      close(fd);
      return l;
    }
    if (note) *note = told;
  } else if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
             listen(fd, 4) != 0) {
    *why = Failed(path);
    close(fd);
    return l;
  }
  l.fd = fd;
  return l;
}

int ListenTcp(const std::string& address, std::uint16_t port, std::string* why) {
  const std::string where =
      (address.find(':') != std::string::npos ? "[" + address + "]" : address) + ":" +
      std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  // Numeric only: no name lookup can hold up the start, and a host name is refused as not an IP
  // address.
  hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const int rc = getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0) {
    *why = "cannot listen on " + where + ": not an IP address (" + gai_strerror(rc) + ")";
    return -1;
  }
  int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *why = Failed("socket");
    freeaddrinfo(found);
    return -1;
  }
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (found->ai_family == AF_INET6) {
    int zero = 0;  // "::" takes IPv4 callers too
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
  }
  // Room in the kernel for a burst of callers, so one among a flood still gets in.
  const bool ok = bind(fd, found->ai_addr, found->ai_addrlen) == 0 && listen(fd, 128) == 0;
  // Freed only after bind, since ai_addr points into this list.
  freeaddrinfo(found);
  if (!ok) {
    *why = Failed(where);
    close(fd);
    return -1;
  }
  return fd;
}

// Gives the port the kernel chose when the socket was bound to port 0; 0 here means failure or a
// socket that is not IP.
std::uint16_t LocalPort(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
  return 0;
}

bool IsLoopback(const std::string& address) {
  in_addr v4{};
  // The whole IPv4 block whose first byte is 127 counts, but for IPv6 just the one loopback
  // address. A host name parses as neither and gives false.
  if (inet_pton(AF_INET, address.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  return inet_pton(AF_INET6, address.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

int AcceptConnection(int listener, std::string* peer, std::string* address) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  int fd = accept4(listener, reinterpret_cast<sockaddr*>(&addr), &len,
                   SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0 || (!peer && !address)) return fd;
  std::string host = "local", text = "local";
  if (addr.ss_family == AF_INET6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr);
    // A socket that takes both families reports an IPv4 caller as a mapped IPv6 address. It is
    // rewritten as plain IPv4, from the last 4 of the 16 bytes, so the branch below prints it in
    // the usual form.
    if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
      sockaddr_in in{};
      in.sin_family = AF_INET;
      in.sin_port = in6->sin6_port;
      std::memcpy(&in.sin_addr, in6->sin6_addr.s6_addr + 12, 4);
      std::memcpy(&addr, &in, sizeof in);
    }
  }
  if (addr.ss_family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&addr);
    char buf[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &in->sin_addr, buf, sizeof buf);
    host = buf;
    text = host + ":" + std::to_string(ntohs(in->sin_port));
  } else if (addr.ss_family == AF_INET6) {
    auto* in6 = reinterpret_cast<sockaddr_in6*>(&addr);
    char buf[INET6_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET6, &in6->sin6_addr, buf, sizeof buf);
    host = buf;
    text = "[" + host + "]:" + std::to_string(ntohs(in6->sin6_port));
  }
  if (peer) *peer = text;
  if (address) *address = host;
  return fd;
}

bool PeerLeft(int fd) {
  // The zero timeout makes this a look, not a wait. True does not mean that everything the peer
  // sent has been read: bytes may still be queued here.
  pollfd p{fd, POLLRDHUP, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

int UnsentBytes(int fd) {
  int queued = 0;
  return ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : 0;
}

bool Outbox::Append(std::string_view chunk) {
  // A chunk goes in whole or not at all, so no part of an escaped sequence is queued alone. With a
  // limit of 262144 and 262000 pending, 144 bytes fit and 145 are refused.
  if (pending_.size() + chunk.size() > limit_) return false;
  pending_ += chunk;
  return true;
}

bool Outbox::Flush(int fd) {
  while (!pending_.empty()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
    // end the process.
    ssize_t n = send(fd, pending_.data(), pending_.size(), MSG_NOSIGNAL);
    if (n > 0) {
      pending_.erase(0, static_cast<std::size_t>(n));
      sent_ += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      // A full kernel buffer counts as success, so true can leave bytes pending; false means the
      // connection failed.
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }
  return true;
}

// Resetting the caller's variable makes a second call harmless and keeps a reused descriptor
// number from being closed by mistake.
void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace tw::twmodem
