// The ready screen (status line and key line), its 30-second alternation, the key line's
// clock and the walking clock, cell for cell and in virtual time.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/cp437.h"
#include "switch/display/status_screen.h"
#include "tests/display/display_bench.h"

namespace tw {
namespace {

using sim::SimMachine;
using test::DisplayBench;

constexpr std::uint8_t kWhiteOnBlue = 0x1F;
constexpr std::uint8_t kWhiteOnBlack = 0x0F;
constexpr Cell kMarker{'%', 0x25};

TConfigRecord Config(std::uint16_t comPort, std::uint16_t baudRate, bool showClock = false) {
  TConfigRecord r = DefaultConfig();
  r.ComPort = comPort;
  r.BaudRate = baudRate;
  r.ShowClock = showClock ? 1 : 0;
  return r;
}

// Fills the screen with a marker so that any cell written, or not written, shows.
void Mark(DisplayBench& b) {
  for (int row = 1; row <= kScreenRows; ++row)
    for (int col = 1; col <= kScreenColumns; ++col) b.machine.screen.At(col, row) = kMarker;
}

void ExpectRun(const DisplayBench& b, int row, int from, std::string_view text,
               std::uint8_t attr) {
  EXPECT_EQ(b.Row(row, from, from + static_cast<int>(text.size()) - 1), text)
      << "row " << row << " from column " << from;
  for (int i = 0; i < static_cast<int>(text.size()); ++i)
    ASSERT_EQ(b.CellAt(from + i, row).attr, attr) << "row " << row << " column " << from + i;
}

void ExpectUntouched(const DisplayBench& b, int row, int from, int to) {
  for (int col = from; col <= to; ++col)
    ASSERT_EQ(b.CellAt(col, row), kMarker) << "row " << row << " column " << col;
}

TEST(ReadyScreen, StatusLineIs78CellsOfWhiteOnBlueWithTheRateRightAligned) {
  const struct {
    std::uint16_t comPort, baudRate;
    std::string line;
  } cases[] = {
      {1, 1, cp437(" TARNWICK v1.6  Ready On Com2 At  2400bps ■ ")},
      {3, 5, cp437(" TARNWICK v1.6  Ready On Com4 At 57600bps ■ ")},
      {0, 0, cp437(" TARNWICK v1.6  Ready On Com1 At  1200bps ■ ")},
  };
  for (const auto& c : cases) {
    DisplayBench b(SimMachine::When(1994, 3, 7, 10, 0, 20), Config(c.comPort, c.baudRate));
    Mark(b);
    ToggleReadyScreen(b.s);
    ASSERT_EQ(c.line.size(), 44u);
    ExpectRun(b, 1, 1, c.line + std::string(34, ' '), kWhiteOnBlue);
    ExpectUntouched(b, 1, 79, 80);
    ExpectUntouched(b, 2, 1, 80);  // nothing spills onto the saver's rows
    EXPECT_TRUE(b.s.status.ReadyShown);
    EXPECT_EQ(b.s.status.ReadyToggleSecond, 50);
  }
}

TEST(ReadyScreen, KeyLineIs75CellsWithTheMuteStateAndTheClockInColumns69To75) {
  const struct {
    bool mute;
    int hour, minute;
    std::string line;
  } cases[] = {
      {true, 9, 5,
       cp437("  ■ ALT·B Drop To BBS ■ ALT·M Mute Mode [On ] ■ ALT·X Quit To DOS ■ [09:05]")},
      {false, 0, 0,
       cp437("  ■ ALT·B Drop To BBS ■ ALT·M Mute Mode [Off] ■ ALT·X Quit To DOS ■ [00:00]")},
  };
  for (const auto& c : cases) {
    DisplayBench b(SimMachine::When(1994, 3, 7, c.hour, c.minute, 40), Config(1, 1));
    b.s.MuteMode = c.mute;
    Mark(b);
    ToggleReadyScreen(b.s);
    ASSERT_EQ(c.line.size(), 75u);
    ExpectRun(b, 25, 1, c.line, kWhiteOnBlack);
    EXPECT_EQ(b.Row(25, 69, 75).front(), '[');
    ExpectUntouched(b, 25, 76, 80);
    EXPECT_EQ(b.s.status.ReadyToggleSecond, 10);  // (40 + 30) mod 60
  }
}

TEST(ReadyScreen, MuteKeyRedrawsTheKeyLineAtOnce) {
  // As the main loop does for Alt-M: flip, force the ready screen to be drawn again.
  DisplayBench b(SimMachine::When(1994, 3, 7, 10, 0, 20), Config(1, 1));
  ToggleReadyScreen(b.s);
  ExpectRun(b, 25, 24, cp437(" ALT·M Mute Mode [Off] ■"), kWhiteOnBlack);
  b.s.MuteMode = true;
  b.s.status.ReadyShown = false;
  ToggleReadyScreen(b.s);
  ExpectRun(b, 25, 24, cp437(" ALT·M Mute Mode [On ] ■"), kWhiteOnBlack);
  EXPECT_TRUE(b.s.status.ReadyShown);
}

TEST(ReadyScreen, HidingBlanksRowsOneAndTwentyFiveWholeAndLeavesTheRestAlone) {
  DisplayBench b(SimMachine::When(1994, 3, 7, 10, 0, 20), Config(1, 1));
  Mark(b);
  ToggleReadyScreen(b.s);
  b.machine.clock.SetNow(SimMachine::When(1994, 3, 7, 10, 0, 50));
  ToggleReadyScreen(b.s);
  EXPECT_FALSE(b.s.status.ReadyShown);
  EXPECT_EQ(b.s.status.ReadyToggleSecond, 20);
  for (int row : {1, 25}) {
    EXPECT_EQ(b.Row(row), std::string(80, ' ')) << "row " << row;
    for (int col = 1; col <= kScreenColumns; ++col)
      ASSERT_EQ(Background(b.CellAt(col, row).attr), kBlack) << "row " << row;
  }
  for (int row = 2; row <= 24; ++row) ExpectUntouched(b, row, 1, 80);
}

// What happened in one pass, as the main loop's clock steps would see it.
struct Happening {
  DateTime at;
  const char* what;
};

// Runs passes as the main loop does (read the time; toggle at ReadyToggleSecond; redraw
// the key line's clock at ClockMinute while shown; step the walking clock at ClockSecond
// when ShowClock is on) until the clock reaches `until`, and lists what fired when.
std::vector<Happening> RunPasses(DisplayBench& b, DateTime until,
                                 const std::function<void(const Happening&)>& check = {}) {
  std::vector<Happening> log;
  auto note = [&](const DateTime& t, const char* what) {
    log.push_back({t, what});
    if (check) check(log.back());
  };
  const auto stop = [&until](const DateTime& t) {
    return (t.hour * 60 + t.minute) * 60 + t.second >=
           (until.hour * 60 + until.minute) * 60 + until.second;
  };
  Switch& s = b.s;
  for (;;) {
    const DateTime t = b.machine.clock.Now();
    if (stop(t)) return log;
    if (t.second == s.status.ReadyToggleSecond) {
      ToggleReadyScreen(s);
      note(t, s.status.ReadyShown ? "shown" : "hidden");
    }
    if (t.minute == s.status.ClockMinute && s.status.ReadyShown) {
      UpdateBottomClock(s);
      note(t, "clock");
    }
    if (s.cfg.showClock && t.second == s.status.ClockSecond) {
      StepWalkingClock(s);
      note(t, "step");
    }
    b.machine.clock.Nap();
  }
}

// The main loop's preparation before its first pass.
void Prepare(DisplayBench& b) {
  ToggleReadyScreen(b.s);
  UpdateBottomClock(b.s);
  StepWalkingClock(b.s);
}

std::string Hms(const DateTime& t) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return text;
}

TEST(ReadyScreenInTime, ShownAndHiddenByTurnsEveryThirtySeconds) {
  DisplayBench b(SimMachine::When(1994, 3, 7, 10, 0, 20), Config(1, 1));
  Prepare(b);
  EXPECT_TRUE(b.s.status.ReadyShown);
  std::vector<std::string> toggles;
  RunPasses(b, SimMachine::When(1994, 3, 7, 10, 1, 25), [&](const Happening& h) {
    if (std::string(h.what) == "clock") return;
    toggles.push_back(Hms(h.at) + " " + h.what);
    // What the screen shows right after each toggle.
    const bool shown = std::string(h.what) == "shown";
    EXPECT_EQ(b.Row(1, 1, 9), shown ? " TARNWICK" : "         ") << Hms(h.at);
  });
  EXPECT_EQ(toggles, (std::vector<std::string>{"10:00:50 hidden", "10:01:20 shown"}));
}

TEST(ReadyScreenInTime, KeyLineClockIsRedrawnAtTheStartOfEachMinuteAcrossTheHour) {
  DisplayBench b(SimMachine::When(1994, 3, 7, 10, 58, 50), Config(1, 1));
  Prepare(b);
  EXPECT_EQ(b.Row(25, 69, 75), "[10:58]");
  std::vector<std::string> redraws;
  RunPasses(b, SimMachine::When(1994, 3, 7, 11, 0, 10), [&](const Happening& h) {
    if (std::string(h.what) != "clock") return;
    redraws.push_back(Hms(h.at));
    char expected[8];
    std::snprintf(expected, sizeof expected, "[%02d:%02d]", h.at.hour, h.at.minute);
    ExpectRun(b, 25, 69, expected, kWhiteOnBlack);
  });
  EXPECT_EQ(redraws, (std::vector<std::string>{"10:59:00", "11:00:00"}));
  EXPECT_EQ(b.s.status.ClockMinute, 1);
}

// The walking clock is the only thing on row 25, white, at ClockColumn.
void ExpectWalkingClockAt(const DisplayBench& b, int column, const std::string& clock) {
  std::string row(80, ' ');
  row.replace(static_cast<std::size_t>(column - 1), clock.size(), clock);
  EXPECT_EQ(b.Row(25), row) << "column " << column;
  for (int i = 0; i < 7; ++i) EXPECT_EQ(Foreground(b.CellAt(column + i, 25).attr), kWhite);
}

TEST(WalkingClock, FirstStepAfterStartUpDrawsItAtColumnTwo) {
  DisplayBench b(SimMachine::When(1994, 3, 7, 10, 0, 20), Config(1, 1, true));
  Prepare(b);  // shown: the step does nothing
  EXPECT_EQ(b.s.status.ClockColumn, 1);
  const int secondBefore = b.s.status.ClockSecond;
  StepWalkingClock(b.s);
  EXPECT_EQ(b.s.status.ClockColumn, 1);
  EXPECT_EQ(b.s.status.ClockSecond, secondBefore);
  EXPECT_EQ(b.Row(25, 1, 2), "  ");

  b.machine.clock.SetNow(SimMachine::When(1994, 3, 7, 10, 0, 50));
  ToggleReadyScreen(b.s);  // hiding steps the clock
  ExpectWalkingClockAt(b, 2, "[10:00]");
  EXPECT_EQ(b.s.status.ClockSecond, 51);
  EXPECT_EQ(b.s.con.TextAttr() & 0x0F, kLightGray);
}

TEST(WalkingClock, WalksOneColumnASecondFrom71BackToOneErasingTheRowFirst) {
  DisplayBench b(SimMachine::When(1994, 3, 7, 10, 0, 50), Config(1, 1, true));
  b.s.status.ReadyShown = true;
  b.s.status.ReadyToggleSecond = 50;
  b.s.status.ClockColumn = 69;
  b.s.status.ClockMinute = 1;
  Mark(b);  // the saver's leftovers on row 25 go with the first step
  std::vector<int> columns;
  RunPasses(b, SimMachine::When(1994, 3, 7, 10, 1, 0), [&](const Happening& h) {
    if (std::string(h.what) == "clock") return;
    columns.push_back(b.s.status.ClockColumn);
    char clock[8];
    std::snprintf(clock, sizeof clock, "[%02d:%02d]", h.at.hour, h.at.minute);
    ExpectWalkingClockAt(b, b.s.status.ClockColumn, clock);
  });
  // Hidden at 10:00:50 (one step), then a step in each of the nine seconds after it.
  EXPECT_EQ(columns, (std::vector<int>{70, 71, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(WalkingClock, TheKeyLineDrawnOverItLeavesNothingOfItBeyondColumn75) {
  const std::string keyLine =
      cp437("  ■ ALT·B Drop To BBS ■ ALT·M Mute Mode [Off] ■ ALT·X Quit To DOS ■ [10:00]");
  for (int column : {1, 69, 70, 71}) {
    DisplayBench b(SimMachine::When(1994, 3, 7, 10, 0, 20), Config(1, 1, true));
    b.s.status.ClockColumn = column - 1;
    StepWalkingClock(b.s);
    ExpectWalkingClockAt(b, column, "[10:00]");
    ToggleReadyScreen(b.s);
    EXPECT_EQ(b.Row(25), keyLine + std::string(5, ' ')) << "clock at column " << column;
  }
}

TEST(WalkingClock, WithShowClockOffHidingLeavesRowTwentyFiveBlank) {
  DisplayBench b(SimMachine::When(1994, 3, 7, 10, 0, 20), Config(1, 1, false));
  Prepare(b);
  b.machine.clock.SetNow(SimMachine::When(1994, 3, 7, 10, 0, 50));
  ToggleReadyScreen(b.s);
  EXPECT_EQ(b.Row(25), std::string(80, ' '));
  EXPECT_EQ(b.s.status.ClockColumn, 1);
}

}  // namespace
}  // namespace tw
