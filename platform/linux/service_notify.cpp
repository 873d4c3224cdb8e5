#include "platform/linux/service_notify.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "platform/cp437.h"

namespace tw::linux_platform {

namespace {

long long PositiveNumber(const char* text) {
  if (!text || !*text) return 0;
  long long value = 0;
  const char* end = text + std::strlen(text);
  auto [stop, ec] = std::from_chars(text, end, value);
  return ec == std::errc() && stop == end && value > 0 ? value : 0;
}

// The socket's address as sun_path bytes; empty for one we cannot use (none, too long, a
// kind other than a unix socket).
std::string SocketAddress(const char* name) {
  if (!name || (name[0] != '/' && name[0] != '@') || !name[1]) return {};
  std::string address(name);
  if (address.size() >= sizeof(sockaddr_un::sun_path)) return {};
  if (address[0] == '@') address[0] = '\0';
  return address;
}

}  // namespace

long long WatchdogUsecFromEnvironment() {
  const long long usec = PositiveNumber(std::getenv("WATCHDOG_USEC"));
  const char* pid = std::getenv("WATCHDOG_PID");
  if (pid && PositiveNumber(pid) != static_cast<long long>(::getpid())) return 0;
  return usec;
}

SystemdNotifier::SystemdNotifier() {
  address_ = SocketAddress(std::getenv("NOTIFY_SOCKET"));
  if (address_.empty()) return;
  fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  watchdogUsec_ = WatchdogUsecFromEnvironment();
}

SystemdNotifier::~SystemdNotifier() {
  if (fd_ >= 0) ::close(fd_);
}

socklen_t SystemdNotifier::Target(sockaddr_un& to) const {
  to = {};
  to.sun_family = AF_UNIX;
  std::memcpy(to.sun_path, address_.data(), address_.size());
  // A path's length counts its terminating NUL; an abstract name is exactly its bytes.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + address_.size() +
                                (address_[0] == '\0' ? 0 : 1));
}

bool SystemdNotifier::Send(std::string_view message) {
  if (fd_ < 0) return false;
  sockaddr_un to{};
  const socklen_t length = Target(to);
  ssize_t sent;
  do {
    sent = ::sendto(fd_, message.data(), message.size(), MSG_DONTWAIT | MSG_NOSIGNAL,
                    reinterpret_cast<const sockaddr*>(&to), length);
  } while (sent < 0 && errno == EINTR);
  return sent == static_cast<ssize_t>(message.size());
}

void SystemdNotifier::Status(const std::string& text) {
  // Every byte becomes a printable glyph, so no line feed can start a field of its own.
  Send("STATUS=" + Cp437ToUtf8(text));
}

void SystemdNotifier::Alive() {
  if (watchdogUsec_ <= 0) return;
  if (armed_) {
    Send("WATCHDOG=1");
    return;
  }
  // A switch before this one may have turned the keep-alive off as it handed its line over.
  armed_ = Send("WATCHDOG=1\nWATCHDOG_USEC=" + std::to_string(watchdogUsec_));
}

void SystemdNotifier::HandingOver() {
  if (watchdogUsec_ <= 0) return;
  Send("WATCHDOG_USEC=0");
  Barrier(3000);
}

bool SystemdNotifier::Barrier(int timeoutMs) {
  if (fd_ < 0) return false;
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return false;
  // The manager closes the descriptor it is given once it has read the message; the read end
  // then reports the hang-up.
  sockaddr_un to{};
  const socklen_t length = Target(to);
  char text[] = "BARRIER=1";
  iovec data{text, sizeof text - 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr msg{};
  msg.msg_name = &to;
  msg.msg_namelen = length;
  msg.msg_iov = &data;
  msg.msg_iovlen = 1;
  msg.msg_control = control;
  msg.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&msg);
  c->cmsg_level = SOL_SOCKET;
  c->cmsg_type = SCM_RIGHTS;
  c->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(c), &ends[1], sizeof(int));
  const bool sent = ::sendmsg(fd_, &msg, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0;
  ::close(ends[1]);
  bool read = false;
  if (sent) {
    pollfd p{ends[0], 0, 0};
    int rc;
    do rc = ::poll(&p, 1, timeoutMs);
    while (rc < 0 && errno == EINTR);
    read = rc > 0 && (p.revents & POLLHUP);
  }
  ::close(ends[0]);
  return read;
}

}  // namespace tw::linux_platform
