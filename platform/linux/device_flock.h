// The lock that picocom, tio and other Linux serial programs take on the device itself:
// flock(LOCK_EX | LOCK_NB) on the open tty. The kernel holds it for the open file, so it
// goes when the descriptor is closed (or the process dies) and can never go stale. It
// complements the UUCP lock file (uucp_lock.h), which other programs look for instead; the
// switch honours and holds both.
//
// flock() does not say who holds a lock; /proc/locks does, by device and inode, so a refusal
// can name the process for the sysop.
#pragma once

#include <sys/types.h>

#include <string>

namespace tw::linux_platform {

// Takes the lock on the open device fd (path is for the message). False, with why naming the
// holder, when another open file holds it; true also where the kind of file takes no locks.
bool TakeDeviceFlock(int fd, const std::string& path, std::string* why);

// The process holding a flock() on the file open as fd, or 0 when none can be found.
pid_t FlockHolder(int fd);

// "process 1234 (picocom)", or "process 1234" when its name cannot be read.
std::string DescribeProcess(pid_t pid);

}  // namespace tw::linux_platform
