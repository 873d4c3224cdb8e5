/*
 * Starts a command in a session of its own through StartReporting, and later ends it by signalling
 * the whole process group. Both halves rest on setsid: it makes the child's PID its group's
 * number, which StopDetached negates for kill.
 */
#include "tools/twline/detached_child.h"

#include "tools/twline/child_exec.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace tw::twline {

bool StartDetached(const std::vector<std::string>& argv, pid_t* pid, int* execErrno,
                   std::string* why) {
  const pid_t child = StartReporting(argv, [] {
    const int null = open("/dev/null", O_RDONLY);
    if (setsid() < 0 || null < 0 || dup2(null, 0) < 0 || dup2(2, 1) < 0) return errno;
    // With descriptor 0 closed at the start, open may return 0 itself, which must then stay open.
    if (null > 2) close(null);
    return 0;
  }, execErrno, why);
  if (child < 0) return false;
  *pid = child;
  return true;
}

int StopDetached(pid_t pid, int graceMs) {
  using namespace std::chrono;
  int status = 0;
  kill(-pid, SIGTERM);
  for (auto until = steady_clock::now() + milliseconds(graceMs);
       steady_clock::now() < until;) {
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    std::this_thread::sleep_for(milliseconds(20));
  }
  kill(-pid, SIGKILL);
  waitpid(pid, &status, 0);
  return status;
}

}  // namespace tw::twline
