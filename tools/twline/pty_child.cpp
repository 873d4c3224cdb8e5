#include "tools/twline/pty_child.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tw::twline {

namespace {

// The size a caller's terminal most likely has; programs that ask get an answer.
constexpr unsigned short kRows = 24, kColumns = 80;

std::string Failed(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

[[noreturn]] void RunChild(const char* slaveName, int reportFd,
                           const std::vector<std::string>& argv) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int s = 1; s < NSIG; ++s) signal(s, SIG_DFL);

  int error = 0;
  int slave = -1;
  if (setsid() < 0 || (slave = open(slaveName, O_RDWR)) < 0 ||
      ioctl(slave, TIOCSCTTY, 0) != 0) {
    error = errno;
  } else {
    // XON and XOFF from the caller are data (a file transfer holds them), not flow control
    // for the terminal; a program that wants that flow control turns it on itself.
    termios modes{};
    if (tcgetattr(slave, &modes) == 0) {
      modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
      tcsetattr(slave, TCSANOW, &modes);
    }
    for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
    if (slave > 2) close(slave);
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

bool StartOnPty(const std::vector<std::string>& argv, PtyChild* child, int* execErrno,
                std::string* why) {
  *execErrno = 0;
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
    *why = Failed("cannot make a pseudo-terminal");
    if (master >= 0) close(master);
    return false;
  }
  char slaveName[128];
  if (ptsname_r(master, slaveName, sizeof slaveName) != 0) {
    *why = Failed("cannot name the pseudo-terminal");
    close(master);
    return false;
  }
  const winsize size{kRows, kColumns, 0, 0};
  ioctl(master, TIOCSWINSZ, &size);
  const int heldSlave = open(slaveName, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (heldSlave < 0) {
    *why = Failed("cannot open the pseudo-terminal");
    close(master);
    return false;
  }

  // The child reports a failed exec through this pipe; a successful one closes it.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    *why = Failed("pipe");
    close(master);
    close(heldSlave);
    return false;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    *why = Failed("cannot start a process");
    close(master);
    close(heldSlave);
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (pid == 0) {
    close(master);
    close(heldSlave);
    close(report[0]);
    RunChild(slaveName, report[1], argv);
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
    waitpid(pid, nullptr, 0);
    close(master);
    close(heldSlave);
    return false;
  }
  fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
  child->pid = pid;
  child->master = master;
  child->slave = heldSlave;
  return true;
}

}  // namespace tw::twline
