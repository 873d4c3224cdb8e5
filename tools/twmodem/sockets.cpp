#include "tools/twmodem/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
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

Listener ListenUnix(const std::string& path, std::string* why) {
  Listener l;
  sockaddr_un addr;
  if (!UnixAddress(path, addr, why)) return l;

  struct stat st {};
  if (lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) {
      *why = path + ": exists and is not a socket; not touching it";
      return l;
    }
    int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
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
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
    *why = Failed(path);
    close(fd);
    return l;
  }
  l.fd = fd;
  return l;
}

int ListenLoopback(std::uint16_t port, std::string* why) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *why = Failed("socket");
    return -1;
  }
  int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4) != 0) {
    *why = Failed("127.0.0.1:" + std::to_string(port));
    close(fd);
    return -1;
  }
  return fd;
}

std::uint16_t LocalPort(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
  return ntohs(addr.sin_port);
}

int AcceptConnection(int listener, std::string* peer) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  int fd = accept4(listener, reinterpret_cast<sockaddr*>(&addr), &len,
                   SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0 || !peer) return fd;
  if (addr.ss_family == AF_INET) {
    auto* in = reinterpret_cast<sockaddr_in*>(&addr);
    char text[INET_ADDRSTRLEN] = "?";
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    *peer = std::string(text) + ":" + std::to_string(ntohs(in->sin_port));
  } else {
    *peer = "local";
  }
  return fd;
}

bool Outbox::Append(std::string_view chunk) {
  if (pending_.size() + chunk.size() > limit_) return false;
  pending_ += chunk;
  return true;
}

bool Outbox::Flush(int fd) {
  while (!pending_.empty()) {
    ssize_t n = send(fd, pending_.data(), pending_.size(), MSG_NOSIGNAL);
    if (n > 0) {
      pending_.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
  }
  return true;
}

void CloseFd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

}  // namespace tw::twmodem
