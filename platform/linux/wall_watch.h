// Watches the wall clock for the main loop's long rests: a realtime timer at the local minute
// the rest waits for, cancelled when the clock is set (so the loop looks again at once, and an
// event still runs at its minute after a set), and a watch on /etc/localtime for a change of
// the time zone (the file alone: nothing else in /etc wakes the switch). Both sit behind one
// descriptor that is polled beside the keyboard.
#pragma once

#include <optional>

#include "platform/clock.h"

namespace tw::linux_platform {

class WallWatch {
 public:
  WallWatch();
  ~WallWatch();
  WallWatch(const WallWatch&) = delete;
  WallWatch& operator=(const WallWatch&) = delete;

  // Readable when the armed minute came, the clock was set or the time zone changed; -1 when
  // the machine gave no timer (then rests end by their milliseconds alone).
  int Fd() const { return epollFd_; }

  // Arms the timer for that minute of the local wall clock, or disarms it. The same minute
  // as the one armed costs nothing, so passes that rest often do not set the timer each time.
  void Arm(std::optional<WallMinute> minute);

  // After Fd() was readable: takes what it had; true when the rest should end (the minute
  // came, the clock was set, the time zone changed).
  bool Take();

 private:
  int epollFd_ = -1;
  int timerFd_ = -1;
  int zoneFd_ = -1;
  int zoneWatch_ = -1;
  std::optional<WallMinute> armed_;
};

}  // namespace tw::linux_platform
