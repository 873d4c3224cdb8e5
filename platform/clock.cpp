/*
 * Works out a weekday from a bare date, and turns a broken-down time into a DateTime, trusting its
 * weekday as given.
 */
#include "platform/clock.h"

namespace tw {

int DayOfWeek(int year, int month, int day) {
  // Sakamoto's method.
  static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count with the year before, so a leap day moves only dates from March on.
  if (month < 3) year -= 1;
  // 7 March 1994: 1994 + 498 - 19 + 4 + 2 + 7 = 2486, remainder 1, Monday.
  return (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
}

[[gnu::hot]] DateTime FromCalendar(const struct tm& t, int hundredths) {
  DateTime d;
  d.year = t.tm_year + 1900;
  d.month = t.tm_mon + 1;
  d.day = t.tm_mday;
  d.dayOfWeek = t.tm_wday;
  d.hour = t.tm_hour;
  d.minute = t.tm_min;
  d.second = t.tm_sec > 59 ? 59 : t.tm_sec;  // a leap second reads as :59
  d.hundredths = hundredths;
  return d;
}

}  // namespace tw
