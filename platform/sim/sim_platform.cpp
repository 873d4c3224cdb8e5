/*
 * Plays the main loop's rest by moving the virtual clock towards whichever comes first, the next
 * key, line input or the time limit, and sets up the simulated machine's clock and directory.
 */
#include "platform/sim/sim_platform.h"

#include <algorithm>

namespace tw::sim {

void SimWaiter::WaitForInput(unsigned maxMs) {
  // An exit signal is taken at the main loop's rest, as on the real machine.
  if (signal_ && clock_.Elapsed() >= signalAt_) throw SignalExit{signal_};
  if (record) asked.push_back({clock_.Elapsed(), maxMs});
  if (lineInput_) {
    lineInput_ = false;
    return;
  }
  SimClock::Micros until = clock_.Elapsed() + SimClock::Micros{maxMs} * 1000;
  const auto key = keys_.NextRelease();
  // A negative release time leaves the full wait; one already past is raised to now, so the target
  // never lies behind the clock.
  if (key >= 0 && key < until) until = std::max(key, clock_.Elapsed());
  clock_.AdvanceUntilNextAction(until, [this] { return lineInput_; });
  lineInput_ = false;
}

SimMachine::SimMachine(DateTime start, std::string directory)
    : clock(start), files(std::move(directory)) {}

DateTime SimMachine::When(int year, int month, int day, int hour, int minute, int second) {
  DateTime d;
  d.year = year;
  d.month = month;
  d.day = day;
  d.dayOfWeek = DayOfWeek(year, month, day);
  d.hour = hour;
  d.minute = minute;
  d.second = second;
  return d;
}

}  // namespace tw::sim
