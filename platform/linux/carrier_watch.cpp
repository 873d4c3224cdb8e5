#include "platform/linux/carrier_watch.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <system_error>

namespace tw::linux_platform {

namespace {

constexpr int kWatchedLines = TIOCM_CD | TIOCM_CTS;
constexpr int kLookEveryMs = 100;

// The signal that wakes the watcher from TIOCMIWAIT. Its handler does nothing and is set
// without SA_RESTART, so the ioctl returns EINTR; it is unblocked on the watcher alone.
int WakeSignal() { return SIGRTMIN + 3; }
void Woken(int) {}
void InstallWakeHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = Woken;
    sigemptyset(&action.sa_mask);
    sigaction(WakeSignal(), &action, nullptr);
  });
}

int ModemBits(int fd) {
  int bits = 0;
  return ::ioctl(fd, TIOCMGET, &bits) == 0 ? bits & kWatchedLines : -1;
}

}  // namespace

void CarrierWatch::Start(int fd, std::function<void()> onChange) {
  Stop();
  if (ModemBits(fd) < 0) return;  // no modem-control lines to watch
  InstallWakeHandler();
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) return;
  stop_ = false;
  done_ = false;
  try {
    thread_ = std::thread([this, fd, onChange = std::move(onChange)] { Run(fd, onChange); });
  } catch (const std::system_error&) {
    ::close(wakeFd_);
    wakeFd_ = -1;
  }
}

void CarrierWatch::Stop() {
  if (thread_.joinable()) {
    stop_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    // The signal may come just before the thread enters the ioctl: sent again until it ends.
    while (!done_) {
      pthread_kill(thread_.native_handle(), WakeSignal());
      pollfd none{-1, 0, 0};
      ::poll(&none, 1, 5);
    }
    thread_.join();
  }
  if (wakeFd_ >= 0) ::close(wakeFd_);
  wakeFd_ = -1;
}

void CarrierWatch::Run(int fd, const std::function<void()>& onChange) {
  sigset_t blocked;
  sigfillset(&blocked);
  sigdelset(&blocked, WakeSignal());
  pthread_sigmask(SIG_SETMASK, &blocked, nullptr);
  while (!stop_) {
    if (::ioctl(fd, TIOCMIWAIT, kWatchedLines) == 0) {
      onChange();
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EIO) {
      onChange();  // hung up: the reader finds out why
      break;
    }
    LookEvery100Ms(fd, onChange);  // the driver cannot wait for a change
    break;
  }
  done_ = true;
}

void CarrierWatch::LookEvery100Ms(int fd, const std::function<void()>& onChange) {
  int seen = ModemBits(fd);
  while (!stop_) {
    pollfd wake{wakeFd_, POLLIN, 0};
    if (::poll(&wake, 1, kLookEveryMs) != 0) continue;
    const int now = ModemBits(fd);
    if (now == seen) continue;
    seen = now;
    onChange();
    if (now < 0) return;
  }
}

}  // namespace tw::linux_platform
