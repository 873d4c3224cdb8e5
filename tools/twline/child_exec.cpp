/*
 * Starts a command in a forked child and waits on a pipe until it is known whether the exec took.
 * The child sends one errno if preparing or exec fails; on success the pipe closes by itself, and
 * the parent reads end of file. So a full int read means failure, and nothing read means the
 * command is running.
 */
#include "tools/twline/child_exec.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tw::twline {

namespace {

[[noreturn]] void RunChild(int reportFd, const std::vector<std::string>& argv,
                           const std::function<int()>& prepare) {
  // The signal mask and ignored signals survive an exec, so a command would otherwise inherit
  // twline's blocked SIGTERM and ignored SIGPIPE.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);
  int error = prepare();
  if (error == 0) {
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

pid_t StartReporting(const std::vector<std::string>& argv, const std::function<int()>& prepare,
                     int* execErrno, std::string* why) {
  *execErrno = 0;
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *why = std::string("pipe: ") + std::strerror(errno);
    return -1;
  }
  const pid_t child = fork();
  if (child < 0) {
    *why = std::string("cannot start a process: ") + std::strerror(errno);
    close(report[0]);
    close(report[1]);
    return -1;
  }
  if (child == 0) {
    close(report[0]);
    RunChild(report[1], argv, prepare);
  }
  // Must come before the read: while the parent held its own write end, a successful exec would
  // never show as end of file.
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
    return -1;
  }
  return child;
}

}  // namespace tw::twline
