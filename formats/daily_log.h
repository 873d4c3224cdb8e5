// The daily log MMDDYY.TWK: its name, and its lines. Each entry is a line of CP437 text
// indented by four blanks and ended by CR LF; a carriage return at the start of an entry
// asks for an empty line before it, one at its end for an empty line after it (and, in a
// file the entry begins, one before it too). Entries are cut to 80 characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/date_time.h"

namespace tw {

inline constexpr std::size_t kLogEntryLimit = 80;

// "MMDDYY.TWK" for the date.
std::string LogFileName(const DateTime& date);

// The day a daily log's name (any case) stands for, as a count of days (for differences
// only), its two-digit year read as the DOS clock reads years, 1980..2079; none for a name
// that is no daily log's.
std::optional<long> LogDayNumber(std::string_view name);

// The count of days of a date, on the same scale.
long DayNumber(int year, int month, int day);

struct LogLineBytes {
  std::string bytes;  // what the file gets
  std::string text;   // the entry without its carriage returns, as cut
};

// The bytes an entry appends to the log; newFile when the entry begins the file.
LogLineBytes EncodeLogEntry(std::string_view entry, bool newFile);

// The last entry in a log's text (or its tail), without its indent and line end; empty when
// it holds none.
std::string LastLogEntry(std::string_view text);

}  // namespace tw
