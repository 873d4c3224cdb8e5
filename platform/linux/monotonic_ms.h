// Milliseconds on the monotonic clock: the terminal's frames and its Esc timeout are
// measured on it, so a change of the wall clock moves neither.
#pragma once

#include <time.h>

namespace tw::linux_platform {

inline long long MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

}  // namespace tw::linux_platform
