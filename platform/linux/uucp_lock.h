// The UUCP lock that Linux serial programs share: while a program holds a port, the file
// LCK..<device> in the lock directory holds its PID in the HDB form, ten characters
// right-aligned (space-padded) and a newline. A lock whose PID no longer runs is stale and is
// taken over; a live one refuses the port. The device is named by its path under /dev with
// any further '/' as '_' (ttyS0, ttyUSB0, pts_3), found through any links first.
//
// The lock is a courtesy between programs, not a guard the kernel enforces. When no lock
// directory can be used (none exists, or none is writable) the port is opened without one:
// refusing to run the switch for want of a lock directory would help nobody. The flock on
// the device still keeps other programs off it, and the opener says once why no lock is made.
#pragma once

#include <string>
#include <vector>

namespace tw::linux_platform {

// Where locks are looked for, in order.
std::vector<std::string> DefaultLockDirectories();

// The lock file's name for a device path (which must exist): "LCK..ttyS0".
std::string LockFileName(const std::string& devicePath);

// The PID a lock file names, or 0 when it names none (missing, empty, garbage, unreadable).
int UucpLockOwner(const std::string& lockPath);

class UucpLock {
 public:
  UucpLock() = default;
  ~UucpLock() { Release(); }
  UucpLock(const UucpLock&) = delete;
  UucpLock& operator=(const UucpLock&) = delete;

  // Takes the lock for the device in the first usable directory. False, with why, only when
  // another live process holds it; true also when no directory could be used (Held() false).
  bool Acquire(const std::string& devicePath, const std::vector<std::string>& directories,
               std::string* why);

  // Removes the lock file if it is still ours.
  void Release();

  bool Held() const { return !path_.empty(); }
  const std::string& Path() const { return path_; }
  // When Acquire went on without a lock: why each directory could not be used.
  const std::string& Unusable() const { return unusable_; }

 private:
  std::string path_;
  std::string unusable_;
};

}  // namespace tw::linux_platform
