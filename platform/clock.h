// The machine's clock: date and time of day, delays, the BIOS tick count and the diskette
// motor byte. The real clock reads the system time; the simulated one runs in virtual time.
#pragma once

#include <cstdint>
#include <ctime>

#include "formats/date_time.h"

namespace tw {

// A minute of the local wall clock: minuteOfDay minutes after the midnight that began the
// given date (1440 is the next midnight). A rest that waits for one ends when the wall clock
// shows it, however the clock got there: by running, by a change to or from daylight saving
// time, or by being set.
struct WallMinute {
  int year = 1994, month = 1, day = 1;
  int minuteOfDay = 0;
  bool operator==(const WallMinute&) const = default;
};

class Clock {
 public:
  virtual ~Clock() = default;

  // The date and time of day now.
  virtual DateTime Now() = 0;

  // Waits exactly ms milliseconds (the console's Delay).
  virtual void Delay(unsigned ms) = 0;

  // One short step of a loop that polls the clock, the keyboard or the line: lets the CPU
  // rest (real) or moves virtual time on (simulated). Never longer than a few milliseconds.
  virtual void Nap() = 0;

  // A pause between two steps of an animation: as long as Delay, but the real clock may
  // owe it to the main loop's next rest (with the screen output's cost), so a pass sleeps
  // once however many pauses its step takes.
  virtual void Pause(unsigned ms) { Delay(ms); }

  // Charges the cost of writing n characters to the screen, as the video BIOS took time
  // per character; this paces the screen savers that have no pause of their own.
  virtual void ChargeOutput(unsigned characters) = 0;

  // BIOS data area: timer ticks since midnight (about 18.2 a second) and the diskette motor
  // status byte (bits 0..3, one per drive).
  virtual std::uint32_t BiosTicks() = 0;
  virtual std::uint8_t DiskMotorStatus() = 0;
};

// Day of week (0 = Sunday) for a Gregorian date.
int DayOfWeek(int year, int month, int day);

// The date and time a broken-down calendar time stands for.
DateTime FromCalendar(const struct tm& t, int hundredths);

}  // namespace tw
