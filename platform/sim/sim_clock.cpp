/*
 * Keeps the wall clock as a start date plus a count of virtual microseconds, and runs scheduled
 * actions as that count reaches them. Now, the delays and the rests all move time through Advance,
 * which halts at each due time so that RunDue can run what is due there. Actions may themselves
 * read the clock or schedule more, so running_ keeps the nested calls from starting another
 * action.
 */
#include "platform/sim/sim_clock.h"

#include <algorithm>
#include <ctime>

namespace tw::sim {

namespace {

// timegm reads the fields as UTC, so no time zone or daylight saving shifts the result; hundredths
// are left out and carried separately.
std::int64_t ToSeconds(const DateTime& d) {
  std::tm tm{};
  tm.tm_year = d.year - 1900;
  tm.tm_mon = d.month - 1;
  tm.tm_mday = d.day;
  tm.tm_hour = d.hour;
  tm.tm_min = d.minute;
  tm.tm_sec = d.second;
  return static_cast<std::int64_t>(timegm(&tm));
}

DateTime FromSeconds(std::int64_t seconds, int hundredths) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return FromCalendar(tm, hundredths);
}

}  // namespace

SimClock::SimClock(DateTime start) : start_(start), startSeconds_(ToSeconds(start)) {}

// With a start at 50 hundredths and 600000 elapsed, base is 1100000: one second on, at 10
// hundredths.
DateTime SimClock::At(Micros elapsed) const {
  const Micros base = static_cast<Micros>(start_.hundredths) * 10000 + elapsed;
  return FromSeconds(startSeconds_ + base / 1000000, static_cast<int>(base % 1000000 / 10000));
}

SimClock::Micros SimClock::WhenWallShows(const WallMinute& minute) const {
  DateTime midnight;
  midnight.year = minute.year;
  midnight.month = minute.month;
  midnight.day = minute.day;
  const std::int64_t seconds = ToSeconds(midnight) + std::int64_t{minute.minuteOfDay} * 60;
  // Negative when that minute has already passed before virtual time zero.
  return (seconds - startSeconds_) * 1000000 - Micros{start_.hundredths} * 10000;
}

DateTime SimClock::Now() {
  Advance(readQuantum);
  return At(now_);
}

std::uint32_t SimClock::BiosTicks() {
  const DateTime d = At(now_);
  const double secs = d.hour * 3600.0 + d.minute * 60.0 + d.second + d.hundredths / 100.0;
  // About 18.2 ticks a second counted from midnight, so the count falls back when the day changes.
  return static_cast<std::uint32_t>(secs * 1193180.0 / 65536.0 + biosTickOffset);
}

void SimClock::SetNow(DateTime when) {
  start_ = when;
  startSeconds_ = ToSeconds(when);
  ++wallSets_;
  // Pending actions keep their distance from the present.
  std::multimap<Micros, Action> moved;
  for (auto& [at, action] : actions_) moved.emplace(at - now_, std::move(action));
  actions_ = std::move(moved);
  now_ = 0;
}

void SimClock::Schedule(Micros at, std::function<void()> action) {
  actions_.emplace(at, Action{std::move(action), true});
  RunDue();
}

void SimClock::ScheduleUnseen(Micros at, std::function<void()> action) {
  actions_.emplace(at, Action{std::move(action), false});
  RunDue();
}

void SimClock::RunDue() {
  if (running_) return;  // an action that reads the clock must not run the next one inside it
  running_ = true;
  while (!actions_.empty() && actions_.begin()->first <= now_) {
    auto action = std::move(actions_.begin()->second.run);
    // Erased before it runs, since the action may schedule others and change the map.
    actions_.erase(actions_.begin());
    action();
  }
  running_ = false;
}

void SimClock::Advance(Micros micros) {
  // Step through scheduled actions in order, so each sees the time it was due at.
  const Micros target = now_ + micros;
  if (target > limit) throw SimTimeLimit("the run went on past its virtual time limit");
  // Inside an action RunDue returns at once, so without the running_ test this loop would never
  // end.
  while (!actions_.empty() && actions_.begin()->first <= target && !running_) {
    if (actions_.begin()->first > now_) now_ = actions_.begin()->first;
    RunDue();
  }
  now_ = target;
  RunDue();
}

SimClock::Micros SimClock::AdvanceUntilNextAction(Micros until,
                                                  const std::function<bool()>& woken) {
  while (!actions_.empty() && actions_.begin()->first < until) {
    const bool seen = actions_.begin()->second.seen;
    // An overdue action gives an advance of zero, never a step back.
    Advance(std::max(now_, actions_.begin()->first) - now_);  // runs it
    if (seen || (woken && woken())) return now_;
  }
  Advance(until - now_);
  return now_;
}

}  // namespace tw::sim
