// The system clock as the switch sees it: local date and time, delays that sleep in small
// steps (so a signal or the screen's refresh is never held up for long), and the cost of
// screen output, charged as the video BIOS took time per character.
//
// The output's cost is owed, not slept at once: the main loop's rest between passes pays it
// (TakeOwedMs), so an animation moves at the same pace as if each character had cost
// its time, while a pass that answers a call, which writes its progress and then talks to
// the modem, is not held up by its own screen output. A rest that input cuts short forgives
// what it had not yet paid, so a ring is never kept waiting for the screen. An animation's
// pauses are owed the same way, so a pass of a saver wakes the process once, at the end of
// its rest, not once for each pause and again for the rest.
#pragma once

#include <functional>

#include "platform/clock.h"

namespace tw::linux_platform {

// What a screen character costs: paces the animations that have no pause of their own.
inline constexpr unsigned kOutputMicrosPerChar = 150;
// A nap in a polling loop.
inline constexpr unsigned kNapMicros = 2000;
// The most output debt one rest pays: a call's progress, written while no rest came, is not
// paid in one long stall afterwards.
inline constexpr unsigned kOutputDebtCapMicros = 100000;

// The most pause one rest pays: passes that do not rest (the receive ring holds bytes) sleep
// their pauses as they go beyond this, so the animation keeps its pace rather than running
// ahead and standing still for the sum afterwards.
inline constexpr unsigned kPauseDebtCapMicros = 50000;

class RealClock : public Clock {
 public:
  DateTime Now() override;
  void Delay(unsigned ms) override;
  void Nap() override;
  void Pause(unsigned ms) override;
  void ChargeOutput(unsigned characters) override;
  std::uint32_t BiosTicks() override;
  std::uint8_t DiskMotorStatus() override { return 0; }  // no diskette motors here

  // The pauses and the output charged since the last call, in whole milliseconds (the
  // output at most its cap); the part of a millisecond left over stays owed.
  unsigned TakeOwedMs();

  // Runs before every sleep of a nap or of a delay of a frame or longer: presents the screen
  // and checks for a signal. A shorter delay sleeps without it: it is a pause inside a
  // drawing step (Pong's 1 ms between the ball and its paddles), and a frame sent then would
  // show half the step; the next rest, at the latest at the end of the pass, sends it whole.
  std::function<void()> beforeRest;

 private:
  void SleepMicros(long micros, bool rest);
  long outputDebtMicros_ = 0;
  long pauseDebtMicros_ = 0;
};

}  // namespace tw::linux_platform
