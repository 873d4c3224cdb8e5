/*
 * Names the daily log after its date and turns such a name back into a day count, lays out one
 * entry as the bytes to append, and finds the last entry in a log's text. LogDayNumber passes the
 * name's date through DayNumber, so two logs' days can be subtracted. The functions work on their
 * arguments alone and open no file.
 */
#include "formats/daily_log.h"

#include <cctype>
#include <cstdio>

namespace tw {

namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kIndent = "    ";

}  // namespace

[[gnu::hot]] std::string LogFileName(const DateTime& d) {
  char name[16];
  std::snprintf(name, sizeof name, "%02d%02d%02d.TWK", d.month % 100, d.day % 100,
                d.year % 100);
  return name;
}

long DayNumber(int year, int month, int day) {
  // Days from 1 March of year 0 (the civil calendar's count, leap days included).
  const int y = month <= 2 ? year - 1 : year;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yearOfEra = y - era * 400;
  // The year is counted from March, which puts the leap day last: 29 February 2000 is day 365 of
  // its year and 730484 in all, 1 March 2000 is 730485.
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

[[gnu::hot]] LogLineBytes EncodeLogEntry(std::string_view entry, bool newFile) {
  // The cut comes first, so a closing carriage return past the 80th character is lost and asks for
  // no empty line.
  std::string t(entry.substr(0, kLogEntryLimit));
  std::string out;
  if (!t.empty() && t.front() == '\r') {
    out += kLineEnd;
    t.erase(0, 1);
  }
  const bool blankAfter = !t.empty() && t.back() == '\r';
  if (blankAfter) {
    if (newFile) out += kLineEnd;
    t.pop_back();
  }
  out += kIndent;
  out += t;
  out += kLineEnd;
  if (blankAfter) out += kLineEnd;
  return {std::move(out), std::move(t)};
}

std::string LastLogEntry(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t begin = text.rfind('\n', end - 1);
    begin = begin == std::string_view::npos ? 0 : begin + 1;
    const std::string_view line = text.substr(begin, end - begin);
    // The next search ends before this line feed; the empty piece after a final CR LF is skipped
    // as blank.
    end = begin == 0 ? 0 : begin - 1;
    const std::size_t first = line.find_first_not_of(" \r\n");
    if (first == std::string_view::npos) continue;
    const std::size_t last = line.find_last_not_of(" \r\n");
    return std::string(line.substr(first, last - first + 1));
  }
  return {};
}

}  // namespace tw
