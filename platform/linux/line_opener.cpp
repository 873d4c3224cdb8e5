// COMn for the switch: resolved once, then opened; opened again as the same target after it
// failed, with the lock and the tty modes of the first open kept in between.
#include "platform/linux/line_target.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/linux/line_backends.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/uucp_lock.h"
#include "platform/remote_line_address.h"

namespace tw::linux_platform {

namespace {

bool Fail(std::string* why, std::string reason) {
  if (why) *why = std::move(reason);
  return false;
}

// What a failed stat of a link's target means to a sysop.
std::string Missing(int error) {
  return error == ENOENT || error == ENOTDIR ? "no such device" : std::strerror(error);
}

std::string LinkText(const std::string& link) {
  char target[4096];
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "?";
}

// An address file: its text, read whole (it is small), and the server it names.
bool ReadAddressFile(const std::string& path, LineTarget* target, std::string* why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(why, path + ": " + std::strerror(errno));
  std::string text;
  char buffer[1024];
  ssize_t n;
  while (text.size() <= kMaxRemoteLineFile && (n = ::read(fd, buffer, sizeof buffer)) != 0) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      ::close(fd);
      return Fail(why, path + ": " + std::strerror(error));
    }
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  if (text.size() > kMaxRemoteLineFile)
    return Fail(why, path + ": expected rfc2217://HOST:PORT, found a file of more than " +
                         std::to_string(kMaxRemoteLineFile) + " bytes");
  RemoteLineAddress address;
  std::string reason;
  if (!ParseRemoteLineFile(text, &address, &reason)) return Fail(why, path + ": " + reason);
  target->kind = LineTarget::Kind::Tcp;
  target->host = address.host;
  target->port = address.port;
  return true;
}

}  // namespace

bool ResolveLine(int portNumber, LineTarget* target, std::string* why) {
  if (portNumber < 1 || portNumber > 4) return Fail(why, "no such port");
  const std::string local = "./COM" + std::to_string(portNumber);
  struct stat st {};
  // There at all, even as a dangling link: that is the line.
  if (::lstat(local.c_str(), &st) == 0 || errno != ENOENT)
    return ResolveLinePath(local, target, why);
  const std::string machinePort = "/dev/ttyS" + std::to_string(portNumber - 1);
  *target = LineTarget{LineTarget::Kind::Tty, machinePort, {}, 0};
  return true;
}

bool ResolveLinePath(const std::string& path, LineTarget* target, std::string* why) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return Fail(why, path + ": no such line (" + std::strerror(errno) + ")");
  if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0)
    return Fail(why, path + " -> " + LinkText(path) + ": " + Missing(errno));
  *target = LineTarget{LineTarget::Kind::Tty, path, {}, 0};
  if (S_ISSOCK(st.st_mode)) target->kind = LineTarget::Kind::UnixSocket;
  if (S_ISREG(st.st_mode)) return ReadAddressFile(path, target, why);
  return true;
}

std::unique_ptr<LineBackend> OpenLineTarget(const LineTarget& target, std::string* why,
                                            SharedUucpLock* keep, SharedTtyModes* firstModes) {
  switch (target.kind) {
    case LineTarget::Kind::UnixSocket:
      return OpenRfc2217Line(target.path, why);
    case LineTarget::Kind::Tcp:
      return OpenRfc2217TcpLine(target.host, target.port, why);
    case LineTarget::Kind::Tty:
      break;
  }
  return OpenTtyLine(target.path, why, keep, firstModes);
}

std::unique_ptr<LineBackend> LinuxLineOpener::Open(int portNumber, std::string* why) {
  Release();
  LineTarget target;
  if (!ResolveLine(portNumber, &target, why)) return nullptr;
  auto line = OpenLineTarget(target, why, &lock_, &firstModes_);
  if (line) target_ = target;
  NoteMissingLock();
  return line;
}

std::unique_ptr<LineBackend> LinuxLineOpener::Reopen(std::string* why) {
  if (!target_) {
    if (why) *why = "no line was opened";
    return nullptr;
  }
  auto line = OpenLineTarget(*target_, why, &lock_, &firstModes_);
  NoteMissingLock();
  return line;
}

// A serial port held without a UUCP lock is told once, with why: other programs that go by
// the lock alone do not see the port is taken (the flock still keeps those that try it).
void LinuxLineOpener::NoteMissingLock() {
  if (lockNoticeSaid_ || !target_ || target_->kind != LineTarget::Kind::Tty || !lock_ ||
      lock_->Held())
    return;
  lockNoticeSaid_ = true;
  notice_ = "No UUCP Lock On " + target_->path + " (flock only): " +
            (lock_->Unusable().empty() ? "no lock directory" : lock_->Unusable());
}

std::string LinuxLineOpener::TakeNotice() { return std::exchange(notice_, {}); }

std::string LinuxLineOpener::HeldLock() const {
  return lock_ && lock_->Held() ? lock_->Path() : std::string();
}

void LinuxLineOpener::Release() {
  lock_.reset();
  target_.reset();
  firstModes_.reset();
}

}  // namespace tw::linux_platform
