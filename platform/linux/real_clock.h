// The system clock as the switch sees it: local date and time, delays that sleep in small
// steps (so a signal or the screen's refresh is never held up for long), and the cost of
// screen output, charged as the video BIOS took time per character.
#pragma once

#include <functional>

#include "platform/clock.h"

namespace tw::linux_platform {

// What a screen character costs: paces the animations that have no pause of their own.
inline constexpr unsigned kOutputMicrosPerChar = 150;
// A nap in a polling loop.
inline constexpr unsigned kNapMicros = 2000;

class RealClock : public Clock {
 public:
  DateTime Now() override;
  void Delay(unsigned ms) override;
  void Nap() override;
  void ChargeOutput(unsigned characters) override;
  std::uint32_t BiosTicks() override;
  std::uint8_t DiskMotorStatus() override { return 0; }  // no diskette motors here

  // Runs before every sleep: presents the screen and checks for a signal.
  std::function<void()> beforeRest;

 private:
  void SleepMicros(long micros);
  long outputDebtMicros_ = 0;
};

}  // namespace tw::linux_platform
