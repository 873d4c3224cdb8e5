// The last entry of a daily log's text, as twstatus shows it: the indent and line end gone,
// empty lines and a closing blank line passed over.
#include <gtest/gtest.h>

#include "formats/daily_log.h"

namespace tw {
namespace {

TEST(DailyLogLines, TheLastEntryIsTheLastLineWithText) {
  const struct {
    const char* what;
    std::string text;
    std::string entry;
  } cases[] = {
      {"two entries", "    first\r\n    second\r\n", "second"},
      {"a quit's empty lines after it", "\r\n    Quit At 10:00\r\n\r\n", "Quit At 10:00"},
      {"blanks and a lone CR after it", "    last\r\n    \r\n\r\n  \r\n", "last"},
      {"no line end at the end", "    one\r\n    two", "two"},
      {"inner blanks stay", "    ^ Ring  Detected\r\n", "^ Ring  Detected"},
      {"CP437 bytes stay as they are", "    \xDB\xB2 Up\r\n", "\xDB\xB2 Up"},
      {"nothing but empty lines", "\r\n\r\n    \r\n", ""},
      {"empty text", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(LastLogEntry(c.text), c.entry) << c.what;
}

}  // namespace
}  // namespace tw
