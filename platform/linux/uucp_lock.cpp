#include "platform/linux/uucp_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/linux/device_flock.h"

namespace tw::linux_platform {

namespace {

std::string LockText(pid_t pid) {
  char text[16];
  std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
  return text;
}

// The PID a lock file names, or 0 when it names none (empty, garbage, unreadable).
pid_t LockOwner(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return 0;
  char text[64] = {};
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return 0;
  char* end = nullptr;
  const long pid = std::strtol(text, &end, 10);  // skips the padding
  if (end == text || pid <= 0 || pid > INT_MAX) return 0;
  return static_cast<pid_t>(pid);
}

bool Alive(pid_t pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

bool WriteAll(int fd, const std::string& text) {
  return ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Whether locks can be made in the directory; when not, why in *why.
bool UsableDirectory(const std::string& dir, std::string* why) {
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) {
    *why = dir + ": " + std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(st.st_mode)) {
    *why = dir + ": not a directory";
    return false;
  }
  if (::access(dir.c_str(), W_OK) != 0) {
    *why = dir + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

enum class Take { kTaken, kBusy, kUnusable };

// Creates the lock file whole: written under a private name first and linked into place, so
// no other program ever reads it half-written. Where hard links are not supported, an
// exclusive create does.
Take CreateLock(const std::string& dir, const std::string& lockPath) {
  const std::string text = LockText(::getpid());
  const std::string temp = dir + "/LTMP." + std::to_string(::getpid());
  ::unlink(temp.c_str());
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return Take::kUnusable;
  const bool written = WriteAll(fd, text);
  const int writeError = errno;
  ::close(fd);
  if (!written) {
    ::unlink(temp.c_str());
    errno = writeError;
    return Take::kUnusable;
  }
  const int linked = ::link(temp.c_str(), lockPath.c_str());
  const int linkError = errno;
  ::unlink(temp.c_str());
  if (linked == 0) return Take::kTaken;
  if (linkError == EEXIST) return Take::kBusy;
  const int direct = ::open(lockPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (direct < 0) return errno == EEXIST ? Take::kBusy : Take::kUnusable;
  const bool ok = WriteAll(direct, text);
  const int directError = errno;
  ::close(direct);
  if (!ok) {
    ::unlink(lockPath.c_str());
    errno = directError;
    return Take::kUnusable;
  }
  return Take::kTaken;
}

}  // namespace

std::vector<std::string> DefaultLockDirectories() { return {"/var/lock", "/run/lock"}; }

std::string LockFileName(const std::string& devicePath) {
  std::string device = devicePath;
  if (char* real = ::realpath(devicePath.c_str(), nullptr)) {
    device = real;
    std::free(real);
  }
  if (device.rfind("/dev/", 0) == 0) {
    device = device.substr(5);
  } else if (const auto slash = device.rfind('/'); slash != std::string::npos) {
    device = device.substr(slash + 1);
  }
  for (char& c : device)
    if (c == '/') c = '_';
  return "LCK.." + device;
}

bool UucpLock::Acquire(const std::string& devicePath, const std::vector<std::string>& directories,
                       std::string* why) {
  Release();
  unusable_.clear();
  const std::string name = LockFileName(devicePath);
  for (const std::string& dir : directories) {
    std::string unusable;
    if (!UsableDirectory(dir, &unusable)) {
      unusable_ += (unusable_.empty() ? "" : "; ") + unusable;
      continue;
    }
    const std::string lockPath = dir + "/" + name;
    // A stale lock is removed and the take tried again; a few rounds settle a race with
    // another program doing the same.
    for (int round = 0; round < 3; ++round) {
      const Take take = CreateLock(dir, lockPath);
      if (take == Take::kTaken) {
        path_ = lockPath;
        return true;
      }
      if (take == Take::kUnusable) {
        unusable_ += (unusable_.empty() ? "" : "; ") + dir + ": " + std::strerror(errno);
        break;
      }
      const pid_t owner = LockOwner(lockPath);
      if (owner != 0 && owner != ::getpid() && Alive(owner)) {
        if (why)
          *why = devicePath + " is in use by " + DescribeProcess(owner) +
                 ", which holds the lock file " + lockPath;
        return false;
      }
      ::unlink(lockPath.c_str());  // stale: its owner is gone
    }
  }
  return true;  // no usable lock directory: go on without a lock
}

int UucpLockOwner(const std::string& lockPath) { return LockOwner(lockPath); }

void UucpLock::Release() {
  if (path_.empty()) return;
  if (LockOwner(path_) == ::getpid()) ::unlink(path_.c_str());
  path_.clear();
}

}  // namespace tw::linux_platform
