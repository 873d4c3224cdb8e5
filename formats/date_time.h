// A local date and time as the files carry them: the daily log's name, the state file's
// "since", the statistics record's day. The machine's clock (platform/clock.h) gives them.
#pragma once

namespace tw {

struct DateTime {
  int year = 1994;     // four digits
  int month = 1;       // 1..12
  int day = 1;         // day of the month, 1..31
  int dayOfWeek = 0;   // 0 = Sunday .. 6 = Saturday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

}  // namespace tw
