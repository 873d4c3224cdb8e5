/*
 * Deletes outdated daily logs, judging age by file name alone.
 */
#include "switch/display/log_pruning.h"

#include "platform/exit.h"

namespace tw {

void PruneDailyLogs(const Files& files, const DateTime& today, int keepDays) {
  if (keepDays <= 0) return;
  const long now = DayNumber(today.year, today.month, today.day);
  for (const std::string& name : files.Names()) {
    const auto day = LogDayNumber(name);
    // With keepDays 7, a log 7 days old stays and one of 8 goes.
    if (!day || now - *day <= keepDays) continue;
    try {
      files.Erase(name);
    } catch (const RuntimeError&) {
    }
  }
}

}  // namespace tw
