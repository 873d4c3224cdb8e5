/*
 * Waits on three descriptors in one poll and turns what the keyboard sent into keys held in keys_.
 * Start must run first, before anything changes the modes, because MakeRaw and Restore both work
 * from what it saved. Read's result speaks of the descriptors alone: an Esc that times out leaves
 * it false, so callers look at HasKey as well.
 */
#include "platform/linux/terminal_input.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <string_view>

#include "platform/linux/monotonic_ms.h"

namespace tw::linux_platform {

namespace {

termios gSavedInput{};
bool gInputSaved = false;

}  // namespace

void TerminalInput::Start(int wakeFd) {
  wakeFd_ = wakeFd;
  hasKeyboard_ = ::isatty(STDIN_FILENO) != 0;
  if (hasKeyboard_ && tcgetattr(STDIN_FILENO, &gSavedInput) == 0) gInputSaved = true;
}

void TerminalInput::MakeRaw() {
  if (!hasKeyboard_ || !gInputSaved) return;
  termios t = gSavedInput;
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  tcsetattr(STDIN_FILENO, TCSANOW, &t);
}

void TerminalInput::Restore() {
  if (gInputSaved) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedInput);
}

[[gnu::hot]] bool TerminalInput::Read(int timeoutMs) {
  // A negative descriptor is skipped by poll.
  pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {wakeFd_, POLLIN, 0}, {wall_ ? wall_->Fd() : -1, POLLIN, 0}};
  const nfds_t n = 3;
  if (!hasKeyboard_) fds[0].fd = -1;
  // A lone Esc becomes a key after kEscTimeoutMs; a negative timeout waits for input alone.
  if (keys_.Pending() && (timeoutMs < 0 || timeoutMs > kEscTimeoutMs)) timeoutMs = kEscTimeoutMs;
  // A signal can end poll early with r at -1; the tests below ask for r > 0, so that counts as
  // nothing come.
  const int r = ::poll(fds, n, timeoutMs);
  bool woken = false;
  // With no watch the descriptor is -1 and its revents stay 0, so wall_ is set here.
  if (r > 0 && (fds[2].revents & POLLIN) && wall_->Take()) woken = true;
  if (r > 0 && (fds[1].revents & POLLIN)) {
    std::uint64_t count;
    [[maybe_unused]] ssize_t drained = ::read(wakeFd_, &count, sizeof count);
    woken = true;
  }
  if (r > 0 && (fds[0].revents & POLLIN)) {
    char buf[256];
    const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
    if (got > 0) {
      keys_.Feed(std::string_view(buf, static_cast<std::size_t>(got)));
      escSinceMs_ = MonotonicMs();
    } else if (got == 0) {
      hasKeyboard_ = false;  // the terminal went away; go on without a keyboard
    }
    woken = true;
  } else if (r > 0 && (fds[0].revents & (POLLHUP | POLLERR))) {
    // A hung-up terminal would end every poll at once; without a keyboard the next Read passes -1
    // instead.
    hasKeyboard_ = false;
  }
  if (keys_.Pending() && MonotonicMs() - escSinceMs_ >= kEscTimeoutMs) keys_.Timeout();
  return woken;
}

}  // namespace tw::linux_platform
