/*
 * Turns stop requests into something a poll loop can read: OpenStopSignals sets up the descriptor,
 * TakeStopSignal empties it one signal at a time.
 */
#include "tools/twmodem/stop_signals.h"

#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace tw::twmodem {

int OpenStopSignals(std::string* why) {
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGINT);
  sigaddset(&mask, SIGTERM);
  // Without blocking, the default action would end the process before the descriptor was read.
  sigprocmask(SIG_BLOCK, &mask, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  const int fd = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
  if (fd < 0) *why = std::string("signalfd: ") + std::strerror(errno);
  return fd;
}

std::optional<unsigned> TakeStopSignal(int fd) {
  signalfd_siginfo info{};
  if (read(fd, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) return std::nullopt;
  return info.ssi_signo;
}

}  // namespace tw::twmodem
