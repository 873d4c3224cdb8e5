// The Alt-S information screen: its rows and colours, taken while it is up, and how it
// closes.
#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "switch/display/status_screen.h"
#include "tests/display/display_bench.h"

namespace tw {
namespace {

using sim::Sec;
using sim::SimMachine;
using test::DisplayBench;

// 7 March 1994 is a Monday: day mark 2 of an event's Days text.
DateTime MondayAt(int hour, int minute, int second) {
  return SimMachine::When(1994, 3, 7, hour, minute, second);
}

// Days text starts at Sunday, so the second mark is Monday. The record only says when events are
// due; "has run" below holds once a test sets EventRanToday for that index. Hours and minutes are
// unpadded text, such as "8" and "5", to show that the screen pads them.
TConfigRecord ConfigWithEvents() {
  TConfigRecord r = DefaultConfig();
  r.ComPort = 1;
  r.BaudRate = 1;
  r.OffHookFor = 2;  // events no, local yes
  r.DailyShutdown = 1;
  r.ShutdownHour = "4";
  r.ShutdownMinute = "30";
  r.Events[0] = {"-X-----", "8", "30"};   // today, has run
  r.Events[1] = {"XX-----", "9", "5"};    // today, not yet
  r.Events[2] = {"--X----", "12", "0"};   // Tuesday only
  r.Events[6] = {"-X-----", "23", "59"};  // today, has run
  r.Events[9] = {"XXXXXXX", "0", "0"};    // every day, not yet
  return r;
}

// Runs the screen and returns what it showed a second after it opened.
CellBuffer ShowAndCapture(DisplayBench& b) {
  CellBuffer shown;
  // ShowInfoScreen returns only after it has closed and cleared its rows, so the copy has to be
  // scheduled beforehand and is taken while the call waits. The callback writes to the local by
  // reference, which holds because it runs before this function returns.
  b.machine.clock.Schedule(b.machine.clock.Elapsed() + Sec(1),
                           [&] { shown = b.machine.screen; });
  ShowInfoScreen(b.s);
  return shown;
}

// Reads the captured copy; the bench's own Row reads the live screen, which has been cleared by
// then.
std::string Text(const CellBuffer& screen, int row, int from = 1, int to = kScreenColumns) {
  return screen.RowText(row, from, to);
}

// RowText returns all 80 columns, so an expected row needs its trailing blanks. The text must
// already be CP437, one byte to a column, or the padding comes out short.
std::string Padded(std::string_view text) {
  std::string row(text);
  row.resize(kScreenColumns, ' ');
  return row;
}

int Fg(const CellBuffer& screen, int column, int row) {
  return Foreground(screen.At(column, row).attr);
}

TEST(InfoScreen, CountersAndSettingsWithNoEventTodayShowNoneAndNoShutdownRow) {
  DisplayBench b(MondayAt(10, 0, 0));
  // Set on the working values after the bench has converted its record, so these numbers reach the
  // screen whatever the default record holds.
  b.s.cfg.portNumber = 2;
  b.s.cfg.baudValue = 57600;
  b.s.stats.DataCalls = 7;
  b.s.stats.VoiceCalls = 12;
  b.s.stats.LocalLogons = 345;
  b.s.EventsToday = false;
  const CellBuffer shown = ShowAndCapture(b);

  EXPECT_EQ(Text(shown, 1, 1, 14), " TARNWICK v1.6");  // the ready screen, drawn afresh
  EXPECT_EQ(Text(shown, 25, 1, 9), std::string(cp437("  ■ ALT·B")));
  const std::string rows[] = {
      "",
      cp437(" ■ Communications Port >     2"),
      cp437(" ■ Maximum Baud Rate   > 57600"),
      "",
      cp437(" ■ Off Hook For Events > √ YES"),
      cp437(" ■ Off Hook For Local  > √ YES"),
      "",
      cp437(" ■ Data Calls Today    >     7"),
      cp437(" ■ Voice Calls Today   >    12"),
      cp437(" ■ Local Logons Today  >   345"),
      "",
      cp437(" ■ Events For Today    > NONE"),
  };
  // rows[0] is screen row 2, so the last entry, rows[11], is row 13.
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(Text(shown, static_cast<int>(i) + 2), Padded(rows[i])) << "row " << i + 2;
  for (int row = 14; row <= 24; ++row) EXPECT_EQ(Text(shown, row), Padded("")) << row;

  // The label with its "> " fills columns 1 to 25, and the value is right-aligned in the five
  // columns 26 to 30.
  for (int col = 1; col <= 25; ++col) EXPECT_EQ(Fg(shown, col, 3), kLightGray) << col;
  for (int col = 26; col <= 30; ++col) EXPECT_EQ(Fg(shown, col, 3), kCyan) << col;
  EXPECT_EQ(Fg(shown, 26, 6), kWhite);  // the check mark
  EXPECT_EQ(Fg(shown, 28, 6), kCyan);   // YES
  // NONE starts at column 26 like the other values but is four characters long.
  for (int col = 26; col <= 29; ++col) EXPECT_EQ(Fg(shown, col, 13), kLightRed) << col;
  for (int row = 2; row <= 24; ++row)
    for (int col = 1; col <= kScreenColumns; ++col)
      ASSERT_EQ(Background(shown.At(col, row).attr), kBlack) << col << "," << row;
}

TEST(InfoScreen, EventsInTwoColumnsMarkedForTodayOrNotAndTheShutdownRow) {
  DisplayBench b(MondayAt(10, 0, 0), ConfigWithEvents());
  b.s.EventsToday = true;
  // The index is one less than the number shown: 0 is # 1, 6 is # 7.
  b.s.stats.EventRanToday[0] = 1;
  b.s.stats.EventRanToday[6] = 1;
  b.s.stats.EventRanToday[2] = 1;  // ran on a day it is not marked for: not shown as run
  const CellBuffer shown = ShowAndCapture(b);

  EXPECT_EQ(Text(shown, 6), Padded(cp437(" ■ Off Hook For Events > √ NO")));
  EXPECT_EQ(Text(shown, 7), Padded(cp437(" ■ Off Hook For Local  > √ YES")));
  EXPECT_EQ(Text(shown, 13), Padded(cp437(" ■ Events For Today    > ")));
  // Row 14 + i holds Events[i] on the left and Events[i + 5] on the right, 15 columns further on.
  // An event not marked for today shows dots and no mark, even # 3, whose run flag is set.
  const std::string events[] = {
      cp437("    √ # 1 08:30      # 6 ··:··"),
      cp437("    - # 2 09:05    √ # 7 23:59"),
      cp437("      # 3 ··:··      # 8 ··:··"),
      cp437("      # 4 ··:··      # 9 ··:··"),
      cp437("      # 5 ··:··    - #10 00:00"),
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Text(shown, 14 + i), Padded(events[i])) << 14 + i;
  EXPECT_EQ(Text(shown, 19), Padded(""));
  EXPECT_EQ(Text(shown, 20), Padded(cp437(" ■ TWK Shutdown At     > 04:30")));
  EXPECT_EQ(Text(shown, 21), Padded(""));

  // Colours: the run mark white, the not-run mark light grey, the rest of an entry cyan.
  const struct {
    // The left entry has its mark in column 5, its number from 7 and its time from 11; the right
    // entry has them at 20, 22 and 26.
    int column, row, colour;
  } cells[] = {
      {5, 14, kWhite},  {5, 15, kLightGray}, {20, 15, kWhite}, {20, 18, kLightGray},
      {7, 14, kCyan},   {11, 14, kCyan},     {7, 16, kCyan},   {11, 16, kCyan},
      {22, 14, kCyan},  {26, 14, kCyan},     {22, 18, kCyan},  {28, 20, kCyan},
      {26, 20, kCyan},  {2, 20, kLightGray}, {2, 13, kLightGray},
  };
  for (const auto& c : cells)
    EXPECT_EQ(Fg(shown, c.column, c.row), c.colour) << c.column << "," << c.row;
}

TEST(InfoScreen, ClosesAfterFifteenSecondsOrAtOnceOnAKeyWhichItUsesUp) {
  const struct {
    const char* what;
    DateTime start;
    int keyAtSecond;   // -1: no key
    bool extended;
    int closesAfter;   // seconds after the start
    bool scanCodeLeft;
  } cases[] = {
      {"no key", MondayAt(10, 0, 0), -1, false, 15, false},
      {"no key across a minute", MondayAt(10, 0, 50), -1, false, 15, false},
      {"an ordinary key", MondayAt(10, 0, 0), 3, false, 3, false},
      {"an extended key", MondayAt(10, 0, 0), 3, true, 3, true},
  };
  for (const auto& c : cases) {
    DisplayBench b(c.start, ConfigWithEvents());
    // With the event list and shutdown row drawn, the check for cleared rows below has something
    // to find if any are left behind.
    b.s.EventsToday = true;
    if (c.keyAtSecond >= 0) {
      if (c.extended)
        b.machine.keyboard.PressExtended(Sec(c.keyAtSecond), kScanAltS);
      else
        b.machine.keyboard.Press(Sec(c.keyAtSecond), 'q');
    }
    const auto began = b.machine.clock.Elapsed();
    ShowInfoScreen(b.s);
    const double seconds = double(b.machine.clock.Elapsed() - began) / 1e6;
    // The elapsed time may be up to a second out, but the next check fixes the second on the
    // clock. Opened at 10:00:50, the screen closes at second (50 + 15) % 60 = 5.
    EXPECT_NEAR(seconds, c.closesAfter, 1.0) << c.what;
    EXPECT_EQ(b.machine.clock.Now().second, (c.start.second + c.closesAfter) % 60) << c.what;

    // An extended key is read as two codes, a zero and then the scan code. The screen takes only
    // the first, so the scan code is still waiting for whoever reads next; an ordinary key leaves
    // nothing.
    EXPECT_EQ(b.machine.keyboard.KeyPressed(), c.scanCodeLeft) << c.what;
    if (c.scanCodeLeft) {
      EXPECT_EQ(b.machine.keyboard.ReadKey(), kScanAltS) << c.what;
    }

    // Rows 2 to 24 cleared, the ready screen left up, the window the whole screen again.
    for (int row = 2; row <= 24; ++row) EXPECT_EQ(b.Row(row), Padded("")) << c.what << row;
    EXPECT_EQ(b.Row(1, 1, 14), " TARNWICK v1.6") << c.what;
    EXPECT_TRUE(b.s.status.ReadyShown) << c.what;
    EXPECT_EQ(b.s.con.WindowTop(), 1);
    EXPECT_EQ(b.s.con.WindowBottom(), kScreenRows);
  }
}

}  // namespace
}  // namespace tw
