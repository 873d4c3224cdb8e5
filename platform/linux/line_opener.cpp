// COMn for the switch: resolved once, then opened; opened again as the same target after it
// failed, with the lock and the tty modes of the first open kept in between. The name is
// taken by the rules of every other name in a shared directory (platform/safe_file.h), and
// the file it ends at must be root's or the running user's; both are checked again at each
// open.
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
#include "platform/safe_file.h"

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

// The line's name as the safe-open rules take it (platform/safe_file.h).
safe_file::Place PlaceOf(const std::string& path) {
  if (!path.empty() && path.front() == '/') return {"/", path.substr(1), path};
  return {".", path, path};
}

const char* KindOf(mode_t mode) {
  if (S_ISSOCK(mode)) return "a socket";
  if (S_ISREG(mode)) return "an address file";
  if (S_ISCHR(mode)) return "a device";
  return "a file";
}

// The file a line's name ends at must be root's or the running user's, as its links are:
// another user's socket, address file or tty would put that user's program at the far end
// of the line.
bool TrustedLine(const std::string& path, const struct stat& st, std::string* why) {
  if (safe_file::IsTrustedOwner(st.st_uid)) return true;
  return Fail(why, path + " is " + KindOf(st.st_mode) + " owned by " +
                       safe_file::UserName(st.st_uid) + " (uid " + std::to_string(st.st_uid) +
                       "), and " + safe_file::ProgramRunsAs() +
                       ": only a line of root's or of that user's is used");
}

// The name walked to the file itself by the link rules, and that file's owner checked.
bool FindLine(const std::string& path, safe_file::Found* found, std::string* why) {
  const safe_file::Status s = safe_file::Find(PlaceOf(path), found);
  if (!s.Ok()) {
    if (!s.why.empty()) return Fail(why, s.why);
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return Fail(why, path + " -> " + LinkText(path) + ": " + Missing(s.err));
    return Fail(why, path + ": no such line (" + std::strerror(s.err) + ")");
  }
  return TrustedLine(path, found->st, why);
}

// An address file: its text, read whole (it is small) from the very file whose owner is
// checked, and the server it names. Nothing of the text goes into a reason.
bool ReadAddressFile(const std::string& path, LineTarget* target, std::string* why) {
  std::string text;
  struct stat st {};
  const safe_file::Status s =
      safe_file::ReadHead(PlaceOf(path), kMaxRemoteLineFile + 1, &text, &st);
  if (!s.Ok()) return Fail(why, s.why.empty() ? path + ": " + std::strerror(s.err) : s.why);
  if (!TrustedLine(path, st, why)) return false;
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

void Replace(std::string* text, const std::string& from, const std::string& to) {
  if (!text) return;
  for (std::size_t at = 0; (at = text->find(from, at)) != std::string::npos; at += to.size())
    text->replace(at, from.size(), to);
}

// A socket is connected to through the descriptor its owner was checked on, so the name
// cannot be swapped for another user's socket between the look and the connect.
std::unique_ptr<LineBackend> OpenCheckedSocket(const LineTarget& target, std::string* why,
                                               bool* held) {
  safe_file::Found found;
  if (!FindLine(target.path, &found, why)) return nullptr;
  if (!S_ISSOCK(found.st.st_mode)) {
    Fail(why, target.path + ": no longer a socket");
    return nullptr;
  }
  const std::string checked = "/proc/self/fd/" + std::to_string(found.fd);
  auto line = OpenRfc2217Line(checked, why, held);
  Replace(why, checked, target.path);
  return line;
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
  safe_file::Found found;
  if (!FindLine(path, &found, why)) return false;
  *target = LineTarget{LineTarget::Kind::Tty, path, {}, 0};
  if (S_ISSOCK(found.st.st_mode)) target->kind = LineTarget::Kind::UnixSocket;
  if (S_ISREG(found.st.st_mode)) return ReadAddressFile(path, target, why);
  return true;
}

std::unique_ptr<LineBackend> OpenLineTarget(const LineTarget& target, std::string* why,
                                            SharedUucpLock* keep, SharedTtyModes* firstModes,
                                            bool* held) {
  switch (target.kind) {
    case LineTarget::Kind::UnixSocket:
      return OpenCheckedSocket(target, why, held);
    case LineTarget::Kind::Tcp:
      return OpenRfc2217TcpLine(target.host, target.port, why, held);
    case LineTarget::Kind::Tty:
      break;
  }
  // A device of the directory's name is looked at again before each open; the machine's
  // own port (no ./COMn) is not a name anyone else could have put there.
  // A tty is opened by its name (the line watches that name for the device going), so it is
  // used only where no other user can put another file in its place.
  if (target.path.rfind("/dev/ttyS", 0) != 0) {
    safe_file::Found found;
    if (!FindLine(target.path, &found, why)) return nullptr;
    if (!found.movable.empty()) {
      Fail(why, target.path + " is a device in " + found.movable +
                    "; not used (set the sticky bit with chmod +t, or link to the device)");
      return nullptr;
    }
  }
  return OpenTtyLine(target.path, why, keep, firstModes, held);
}

std::unique_ptr<LineBackend> LinuxLineOpener::Open(int portNumber, LineOpenFailure* why) {
  Release();
  LineTarget target;
  std::string reason;
  bool held = false;
  std::unique_ptr<LineBackend> line;
  if (ResolveLine(portNumber, &target, &reason))
    line = OpenLineTarget(target, &reason, &lock_, &firstModes_, &held);
  if (line) {
    target_ = target;
    NoteMissingLock();
  } else if (why) {
    why->kind = held ? LineOpenFailure::Kind::kHeld : LineOpenFailure::Kind::kUnopenable;
    why->reason = reason;
  }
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
