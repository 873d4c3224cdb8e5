// The daily logs kept for a number of days (--keep-logs): when a day's log is begun, the
// logs of days more than that many days before it are deleted. A daily log is a file named
// MMDDYY.TWK (any case), its two-digit year read as the DOS clock reads years, 1980..2079;
// no other file is ever touched.
#pragma once

#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "platform/files.h"

namespace tw {

// The day a daily log's name stands for, as a count of days (for differences only); none
// for a name that is no daily log's.
std::optional<long> LogDayNumber(std::string_view name);

// The count of days of a date, on the same scale.
long DayNumber(int year, int month, int day);

// Deletes the daily logs of days more than keepDays before today. A log that cannot be
// deleted is left for the next day's try: pruning never stops the switch.
void PruneDailyLogs(const Files& files, const DateTime& today, int keepDays);

}  // namespace tw
