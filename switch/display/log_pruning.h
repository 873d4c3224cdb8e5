// The daily logs kept for a number of days (--keep-logs): when a day's log is begun, the
// logs of days more than that many days before it are deleted. A daily log is a file whose
// name LogDayNumber reads (MMDDYY.TWK, any case); no other file is ever touched.
#pragma once

#include "formats/daily_log.h"
#include "platform/clock.h"
#include "platform/files.h"

namespace tw {

// Deletes the daily logs of days more than keepDays before today. A log that cannot be
// deleted is left for the next day's try: pruning never stops the switch.
void PruneDailyLogs(const Files& files, const DateTime& today, int keepDays);

}  // namespace tw
