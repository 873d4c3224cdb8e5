#include "platform/linux/answerback_probe.h"

#include <poll.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/linux/monotonic_ms.h"

namespace tw::linux_platform {

namespace {

void SleepMs(unsigned ms) {
  timespec step{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &step, &step) != 0) {
  }
}

}  // namespace

bool WaitAskingForAnswerback(int in, int out, unsigned ms) {
  termios saved{};
  if (tcgetattr(in, &saved) != 0) {
    SleepMs(ms);
    return true;
  }
  termios quiet = saved;
  quiet.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  quiet.c_cc[VMIN] = 0;
  quiet.c_cc[VTIME] = 0;
  tcsetattr(in, TCSANOW, &quiet);
  // A terminal that shows ENQ as a glyph has it wiped at once.
  static constexpr char kEnquiry[] = "\x05\r \b";
  // Not asked is not known: count it as an answer.
  bool answered = write(out, kEnquiry, sizeof kEnquiry - 1) < 0;
  const long long until = MonotonicMs() + ms;
  for (long long left = ms; left > 0; left = until - MonotonicMs()) {
    pollfd p{in, POLLIN, 0};
    const int ready = poll(&p, 1, static_cast<int>(left));
    if (ready <= 0) continue;
    char drop[64];
    if (read(in, drop, sizeof drop) > 0) {
      answered = true;
    } else {  // hung up or failing: only the wait is left
      SleepMs(static_cast<unsigned>(left));
      break;
    }
  }
  tcsetattr(in, TCSAFLUSH, &saved);  // as found, and what was typed is gone
  return answered;
}

}  // namespace tw::linux_platform
