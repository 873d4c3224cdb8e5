#include "platform/linux/line_reader.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace tw::linux_platform {

bool LineReader::Start(int fd, Chunk onChunk, End onEnd) {
  Stop();
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) return false;
  try {
    thread_ = std::thread([this, fd, onChunk = std::move(onChunk), onEnd = std::move(onEnd)] {
      Run(fd, onChunk, onEnd);
    });
  } catch (const std::system_error&) {
    ::close(wakeFd_);
    wakeFd_ = -1;
    return false;
  }
  return true;
}

void LineReader::Stop() {
  if (thread_.joinable()) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
  if (wakeFd_ >= 0) ::close(wakeFd_);
  wakeFd_ = -1;
}

[[gnu::hot]] void LineReader::Run(int fd, const Chunk& onChunk, const End& onEnd) {
  sigset_t exitSignals;
  sigemptyset(&exitSignals);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGWINCH, SIGTSTP, SIGCONT})
    sigaddset(&exitSignals, s);
  pthread_sigmask(SIG_BLOCK, &exitSignals, nullptr);

  std::uint8_t buffer[16 * 1024];
  int error = 0;
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (fds[1].revents) return;  // Stop
    if (fds[0].revents & POLLNVAL) {
      error = EBADF;
      break;
    }
    if (!(fds[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
    // A hang-up or an error is read too: what was still waiting comes first, then the read
    // says what went wrong.
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      onChunk(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      if (fds[0].revents & POLLIN) continue;
      break;  // hung up, nothing left to read
    }
    error = n < 0 ? errno : 0;  // end of file, or the line failed
    break;
  }
  onEnd(error);
  // Nothing more to read: wait quietly for Stop.
  pollfd wake{wakeFd_, POLLIN, 0};
  while (::poll(&wake, 1, -1) < 0 && errno == EINTR) {
  }
}
}  // namespace tw::linux_platform
