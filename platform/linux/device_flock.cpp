// /proc/locks has one line per lock, e.g.
//   3: FLOCK  ADVISORY  WRITE 4711 00:18:3 0 EOF
// with the holder's PID and the file as MAJOR:MINOR:INODE (device numbers in hex); a process
// waiting for a lock has a line with "->" after the number, which is skipped.
#include "platform/linux/device_flock.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace tw::linux_platform {

bool TakeDeviceFlock(int fd, const std::string& path, std::string* why) {
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0 || errno != EWOULDBLOCK) return true;  // EINVAL, ENOLCK: nothing to honour
  if (why) {
    const pid_t holder = FlockHolder(fd);
    *why = path + " is in use by " +
           (holder > 0 ? DescribeProcess(holder) : std::string("another process")) +
           ", which holds flock() on it";
  }
  return false;
}

pid_t FlockHolder(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return 0;
  std::ifstream locks("/proc/locks");
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream fields(line);
    std::string number, kind, mode, access, file;
    long pid = 0;
    if (!(fields >> number >> kind) || kind != "FLOCK") continue;  // also skips "->" lines
    if (!(fields >> mode >> access >> pid >> file)) continue;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(file.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    if (major == ::major(st.st_dev) && minor == ::minor(st.st_dev) && inode == st.st_ino &&
        pid > 0)
      return static_cast<pid_t>(pid);
  }
  return 0;
}

std::string DescribeProcess(pid_t pid) {
  std::string name;
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::getline(comm, name);
  const std::string who = "process " + std::to_string(pid);
  return name.empty() ? who : who + " (" + name + ")";
}

}  // namespace tw::linux_platform
