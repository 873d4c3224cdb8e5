#include "tools/twline/pty_child.h"

#include "tools/twline/child_exec.h"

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

// In the child: a session of its own whose controlling terminal is the pseudo-terminal, on
// its standard input, output and error.
int TakeTerminal(const char* slaveName) {
  int slave = -1;
  if (setsid() < 0 || (slave = open(slaveName, O_RDWR)) < 0 || ioctl(slave, TIOCSCTTY, 0) != 0)
    return errno;
  // XON and XOFF from the caller are data (a file transfer holds them), not flow control
  // for the terminal; a program that wants that flow control turns it on itself.
  termios modes{};
  if (tcgetattr(slave, &modes) == 0) {
    modes.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
    tcsetattr(slave, TCSANOW, &modes);
  }
  for (int fd = 0; fd < 3; ++fd) dup2(slave, fd);
  if (slave > 2) close(slave);
  return 0;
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

  // The master and the held slave are close-on-exec: the command has only its terminal.
  const pid_t pid =
      StartReporting(argv, [&slaveName] { return TakeTerminal(slaveName); }, execErrno, why);
  if (pid < 0) {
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
