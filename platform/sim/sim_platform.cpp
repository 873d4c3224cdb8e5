#include "platform/sim/sim_platform.h"

#include <algorithm>

namespace tw::sim {

void SimWaiter::WaitForInput(unsigned maxMs, std::optional<WallMinute> wallUntil) {
  // An exit signal is taken at the main loop's rest, as on the real machine.
  if (signal_ && clock_.Elapsed() >= signalAt_) throw SignalExit{signal_};
  const SimClock::Micros now = clock_.Elapsed();
  SimClock::Micros until = now + SimClock::Micros{maxMs} * 1000;
  if (wallUntil) until = std::max(now, std::min(until, clock_.WhenWallShows(*wallUntil)));
  if (record) asked.push_back({now, static_cast<unsigned>((until - now + 999) / 1000)});
  if (lineInput_) {
    lineInput_ = false;
    return;
  }
  const auto key = keys_.NextRelease();
  if (key >= 0 && key < until) until = std::max(key, now);
  // A rest for the wall clock ends when the clock is set anew, as on the real machine.
  const int sets = clock_.WallSets();
  clock_.AdvanceUntilNextAction(
      until, [this, sets, wallUntil] { return lineInput_ || (wallUntil && clock_.WallSets() != sets); });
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
