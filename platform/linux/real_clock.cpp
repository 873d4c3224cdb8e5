#include "platform/linux/real_clock.h"

#include <time.h>

#include <algorithm>

#include "platform/linux/frame.h"

namespace tw::linux_platform {

[[gnu::hot]] DateTime RealClock::Now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm local{};
  localtime_r(&ts.tv_sec, &local);
  return FromCalendar(local, static_cast<int>(ts.tv_nsec / 10000000));
}

[[gnu::hot]] void RealClock::SleepMicros(long micros, bool rest) {
  // Sleep to an absolute deadline in steps of at most 10 ms.
  timespec deadline{};
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  deadline.tv_nsec += micros * 1000;
  deadline.tv_sec += deadline.tv_nsec / 1000000000;
  deadline.tv_nsec %= 1000000000;
  for (;;) {
    if (rest && beforeRest) beforeRest();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long left = (deadline.tv_sec - now.tv_sec) * 1000000000LL +
                           (deadline.tv_nsec - now.tv_nsec);
    if (left <= 0) return;
    timespec step{0, static_cast<long>(std::min<long long>(left, 10000000LL))};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &step, nullptr);
  }
}

[[gnu::hot]] void RealClock::Delay(unsigned ms) {
  SleepMicros(static_cast<long>(ms) * 1000, ms >= kFrameMs);
}

// A nap is one step of a loop that waits for the clock, the keyboard or the line, never part
// of a drawing step: the loop as a whole is a wait, so each nap may show a frame.
void RealClock::Nap() { SleepMicros(kNapMicros, true); }

void RealClock::Pause(unsigned ms) {
  const long micros = static_cast<long>(ms) * 1000;
  if (pauseDebtMicros_ > 0 && pauseDebtMicros_ + micros > kPauseDebtCapMicros) {
    const long owed = pauseDebtMicros_;
    pauseDebtMicros_ = 0;
    SleepMicros(owed, owed >= kFrameMs * 1000);  // as a delay of that length would
  }
  pauseDebtMicros_ += micros;
}

void RealClock::ChargeOutput(unsigned characters) {
  outputDebtMicros_ = std::min<long>(outputDebtMicros_ + static_cast<long>(characters) *
                                                             kOutputMicrosPerChar,
                                     kOutputDebtCapMicros);
}

unsigned RealClock::TakeOwedMs() {
  const long owed = outputDebtMicros_ + pauseDebtMicros_;
  const long ms = owed / 1000;
  // What stays owed is under a millisecond; keep it as output, which is the one capped.
  outputDebtMicros_ = owed - ms * 1000;
  pauseDebtMicros_ = 0;
  return static_cast<unsigned>(ms);
}

std::uint32_t RealClock::BiosTicks() {
  const DateTime d = Now();
  const double secs = d.hour * 3600.0 + d.minute * 60.0 + d.second + d.hundredths / 100.0;
  return static_cast<std::uint32_t>(secs * 1193180.0 / 65536.0);
}

}  // namespace tw::linux_platform
