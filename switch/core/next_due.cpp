#include "switch/core/next_due.h"

#include <algorithm>

namespace tw {

namespace {

constexpr int kMinutesPerDay = 24 * 60;

// Seconds until the clock next shows this second of a minute (a full minute when it shows it
// now: this second's step has had its pass).
int UntilSecond(const DateTime& now, int second) {
  const int d = ((second - now.second) % 60 + 60) % 60;
  return d == 0 ? 60 : d;
}

// The first minute of the day at which a time of day has come, as the pass compares them
// (its hour past, or its hour with its minute not after the clock's): a minute past 59 comes
// with the next hour.
int FirstMinuteComeFor(int hour, int minute) {
  return std::clamp(hour * 60 + std::clamp(minute, 0, 60), 0, kMinutesPerDay);
}

}  // namespace

std::optional<long long> NextScreenStepMs(const Switch& s, const DateTime& now, bool screenSeen) {
  if (!screenSeen) return std::nullopt;
  int seconds = 60 - now.second;  // the bottom clock's minute
  seconds = std::min(seconds, UntilSecond(now, s.status.ReadyToggleSecond));
  if (s.cfg.showClock && !s.status.ReadyShown)
    seconds = std::min(seconds, UntilSecond(now, s.status.ClockSecond));
  return seconds * 1000LL - now.hundredths * 10LL;
}

WallMinute NextDayStepMinute(const Switch& s, const DateTime& now) {
  const int current = now.hour * 60 + now.minute;
  int next = kMinutesPerDay;
  // A time whose minute is this one or earlier has had its pass (it fired, or it was done
  // before); only later ones can come due.
  const auto consider = [&](int hour, int minute) {
    const int at = FirstMinuteComeFor(hour, minute);
    if (at > current) next = std::min(next, at);
  };
  for (std::size_t j = 0; j < s.cfg.events.size(); ++j) {
    const SwitchEvent& e = s.cfg.events[j];
    if (e.MarkedFor(now.dayOfWeek) && s.stats.EventRanToday[j] != 1) consider(e.hour, e.minute);
  }
  if (s.cfg.dailyShutdown && s.stats.ShutdownDone != 1)
    consider(s.cfg.shutdownHour, s.cfg.shutdownMinute);
  return {now.year, now.month, now.day, next};
}

}  // namespace tw
