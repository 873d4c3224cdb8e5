#include "switch/display/log_pruning.h"

#include <cctype>

#include "platform/exit.h"

namespace tw {

long DayNumber(int year, int month, int day) {
  // Days from 1 March of year 0 (the civil calendar's count, leap days included).
  const int y = month <= 2 ? year - 1 : year;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yearOfEra = y - era * 400;
  const long dayOfYear = (153L * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra;
}

std::optional<long> LogDayNumber(std::string_view name) {
  if (name.size() != 10) return std::nullopt;
  for (std::size_t i = 0; i < 6; ++i)
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return std::nullopt;
  if (name[6] != '.') return std::nullopt;
  for (std::size_t i = 0; i < 3; ++i)
    if (std::toupper(static_cast<unsigned char>(name[7 + i])) != "TWK"[i]) return std::nullopt;
  const auto two = [&](std::size_t at) { return (name[at] - '0') * 10 + (name[at + 1] - '0'); };
  const int month = two(0), day = two(2), yy = two(4);
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  return DayNumber(yy >= 80 ? 1900 + yy : 2000 + yy, month, day);
}

void PruneDailyLogs(const Files& files, const DateTime& today, int keepDays) {
  if (keepDays <= 0) return;
  const long now = DayNumber(today.year, today.month, today.day);
  for (const std::string& name : files.Names()) {
    const auto day = LogDayNumber(name);
    if (!day || now - *day <= keepDays) continue;
    try {
      files.Erase(name);
    } catch (const RuntimeError&) {
    }
  }
}

}  // namespace tw
