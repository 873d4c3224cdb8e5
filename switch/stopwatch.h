// Time gone by on the switch's clock, for waits longer than a pass. The clock tells only the
// time of day, so each reading adds what passed since the reading before, and a step back
// counts as a run across midnight (a clock set back then reads as a long wait, which ends
// it). Read at least once a day, it measures any length.
#pragma once

#include "platform/clock.h"

namespace tw {

class Stopwatch {
 public:
  void Restart(Clock& clock) {
    last_ = Hundredths(clock);
    elapsed_ = 0;
  }

  long long ElapsedMs(Clock& clock) {
    const long now = Hundredths(clock);
    long step = now - last_;
    if (step < 0) step += kDay;
    last_ = now;
    elapsed_ += step;
    return elapsed_ * 10;
  }

 private:
  static constexpr long kDay = 24L * 3600 * 100;
  static long Hundredths(Clock& clock) {
    const DateTime d = clock.Now();
    return ((d.hour * 60L + d.minute) * 60 + d.second) * 100 + d.hundredths;
  }

  long last_ = 0;
  long long elapsed_ = 0;
};

}  // namespace tw
