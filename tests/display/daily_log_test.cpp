// The daily log: its name from the date of the pass, its CP437 bytes with CR LF line ends,
// the four-blank indent and the empty lines asked for by a carriage return at either end.
#include <gtest/gtest.h>

#include "formats/daily_log.h"
#include "platform/cp437.h"
#include "switch/display/stats_file.h"
#include "tests/display/display_bench.h"

namespace tw {
namespace {

using sim::SimMachine;
using test::DisplayBench;

TEST(DailyLog, AFreshStartAndALocalLogonLeaveFourLines) {
  DisplayBench b(SimMachine::When(1994, 3, 9, 8, 15, 0));
  // The leading carriage return asks for an empty line above the entry. It is not part of the text
  // and does not count towards the indent.
  LogLine(b.s, std::string(cp437("\r░▒▓█ Tarnwick v1.6 Brought Up At ")) + TimeStamp(b.s));
  b.At(SimMachine::When(1994, 3, 9, 9, 0, 0));
  LogLine(b.s, std::string(cp437("\r £ Local Logon To BBS At ")) + TimeStamp(b.s));

  // Byte 6 is the first of the text: two for the empty line's CR LF, then four blanks. The cast
  // below keeps 0xB0 from comparing as a negative number where char is signed.
  EXPECT_EQ(b.dir.ReadText("030994.TWK"),
            "\r\n    " + std::string(cp437("░▒▓█ Tarnwick v1.6 Brought Up At 08:15")) + "\r\n" +
                "\r\n    " + std::string(cp437(" £ Local Logon To BBS At 09:00")) + "\r\n");
  // The bytes are CP437, one per character.
  EXPECT_EQ(static_cast<unsigned char>(b.dir.ReadText("030994.TWK")[6]), 0xB0);
}

TEST(DailyLog, EmptyLinesDependOnTheEntrysEndsAndOnWhetherTheFileIsNew) {
  const std::string quit(cp437("█▓▒░ Tarnwick v1.6 Quit At 10:00"));
  const std::string earlier = "    earlier\r\n";
  const std::string eighty(80, 'x');
  // A leading CR gives one empty line before the entry. A trailing CR gives one after it and, in a
  // new file, one more before it, so the quit entry opens a new file with two. A lone CR counts as
  // leading only, which leaves an indented line with no text. The cut to 80 comes before the
  // trailing CR is looked at: CR, 80 x's and CR make 82 characters, of which the CR and 79 x's
  // remain.
  const struct {
    const char* what;
    bool existing;
    std::string entry;
    std::string appended;
  } cases[] = {
      {"quit into a new file", false, "\r" + quit + "\r", "\r\n\r\n    " + quit + "\r\n\r\n"},
      {"quit into an existing file", true, "\r" + quit + "\r", "\r\n    " + quit + "\r\n\r\n"},
      {"a day begun without a leading CR", false, cp437(" ═} Returning From BBS At 10:00"),
       "    " + std::string(cp437(" ═} Returning From BBS At 10:00")) + "\r\n"},
      {"a trailing CR only, new file", false, "done\r", "\r\n    done\r\n\r\n"},
      {"longer than 80 is cut to 80", true, eighty + "yyyy", "    " + eighty + "\r\n"},
      {"the cut takes a trailing CR with it", true, "\r" + eighty + "\r",
       "\r\n    " + eighty.substr(0, 79) + "\r\n"},
      {"a lone CR", true, "\r", "\r\n    \r\n"},
  };
  for (const auto& c : cases) {
    // A new bench for each case has its own directory, so no log from the case before can make a
    // "new file" case append.
    DisplayBench b(SimMachine::When(1994, 3, 9, 10, 0, 0));
    if (c.existing) b.dir.Write("030994.TWK", earlier);
    LogLine(b.s, c.entry);
    EXPECT_EQ(b.dir.ReadText("030994.TWK"), (c.existing ? earlier : "") + c.appended) << c.what;
  }
}

TEST(DailyLog, TheFileIsNamedByTheDateOfThePassNotTheClock) {
  const struct {
    int year, month, day;
    const char* name;
  } dates[] = {
      {1994, 3, 9, "030994.TWK"},
      {1993, 12, 21, "122193.TWK"},
      {2005, 1, 1, "010105.TWK"},
  };
  for (const auto& d : dates)
    EXPECT_EQ(LogFileName(SimMachine::When(d.year, d.month, d.day, 12, 0, 0)), d.name);

  // A pass that began before midnight still writes to that day's file; the next pass's
  // first entry starts the new day's file.
  DisplayBench b(SimMachine::When(1994, 3, 9, 23, 59, 59));
  // Moves only the clock and leaves s.now at 23:59:59, so "late" goes to the file of the 9th.
  // DisplayBench::At would set both and hide the difference.
  b.machine.clock.SetNow(SimMachine::When(1994, 3, 10, 0, 0, 1));
  LogLine(b.s, "late");
  // Taking the time into s.now is what starts the next pass, and with it the file of the 10th.
  b.s.now = b.machine.clock.Now();
  LogLine(b.s, "early");
  EXPECT_EQ(b.dir.ReadText("030994.TWK"), "    late\r\n");
  EXPECT_EQ(b.dir.ReadText("031094.TWK"), "    early\r\n");
}

TEST(DailyLog, AnExistingLogFoundWithoutRegardToCaseIsAppendedTo) {
  DisplayBench b(SimMachine::When(1994, 3, 9, 10, 0, 0));
  // The name differs from the one LogFileName makes only in the case of its extension. The entry
  // must join this file, with no second one made beside it.
  b.dir.Write("030994.twk", std::string("    first\r\n"));
  LogLine(b.s, "second");
  EXPECT_EQ(b.dir.ReadText("030994.twk"), "    first\r\n    second\r\n");
  EXPECT_FALSE(b.dir.Has("030994.TWK"));
}

TEST(TimeStampTest, TwoDigitHourAndMinute) {
  const struct {
    int hour, minute;
    const char* text;
  } times[] = {{7, 4, "07:04"}, {0, 0, "00:00"}, {23, 41, "23:41"}, {12, 59, "12:59"}};
  for (const auto& t : times) {
    // The 30 seconds must neither show nor round the minute up: 12:59:30 gives "12:59".
    DisplayBench b(SimMachine::When(1994, 3, 9, t.hour, t.minute, 30));
    EXPECT_EQ(TimeStamp(b.s), t.text);
  }
}

}  // namespace
}  // namespace tw
