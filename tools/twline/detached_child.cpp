#include "tools/twline/detached_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

namespace tw::twline {

namespace {

[[noreturn]] void RunChild(int reportFd, const std::vector<std::string>& argv) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
  int error = 0;
  const int null = open("/dev/null", O_RDONLY);
  if (setsid() < 0 || null < 0 || dup2(null, 0) < 0 || dup2(2, 1) < 0) {
    error = errno;
  } else {
    if (null > 2) close(null);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    error = errno;
  }
  [[maybe_unused]] ssize_t n = write(reportFd, &error, sizeof error);
  _exit(error == ENOENT ? 127 : 126);
}

}  // namespace

bool StartDetached(const std::vector<std::string>& argv, pid_t* pid, int* execErrno,
                   std::string* why) {
  *execErrno = 0;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *why = std::string("pipe: ") + std::strerror(errno);
    return false;
  }
  const pid_t child = fork();
  if (child < 0) {
    *why = std::string("cannot start a process: ") + std::strerror(errno);
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    close(report[0]);
    RunChild(report[1], argv);
  }
  close(report[1]);
  int error = 0;
  ssize_t n;
  do {
    n = read(report[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n == static_cast<ssize_t>(sizeof error)) {
    *execErrno = error;
    *why = "cannot run " + argv[0] + ": " + std::strerror(error);
    waitpid(child, nullptr, 0);
    return false;
  }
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
