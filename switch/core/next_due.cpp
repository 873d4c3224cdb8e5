#include "switch/core/next_due.h"

#include <algorithm>

namespace tw {

namespace {

// Seconds until the clock next shows this second of a minute (a full minute when it shows it
// now: this second's step has had its pass).
int UntilSecond(const DateTime& now, int second) {
  const int d = ((second - now.second) % 60 + 60) % 60;
  return d == 0 ? 60 : d;
}

}  // namespace

long long NextClockStepMs(const Switch& s, const DateTime& now, bool screenSeen) {
  int seconds = 60 - now.second;  // the bottom clock's minute too
  if (screenSeen) {
    seconds = std::min(seconds, UntilSecond(now, s.status.ReadyToggleSecond));
    if (s.cfg.showClock && !s.status.ReadyShown)
      seconds = std::min(seconds, UntilSecond(now, s.status.ClockSecond));
  }
  return seconds * 1000LL - now.hundredths * 10LL;
}

}  // namespace tw
