#include "platform/linux/pass_rest.h"

#include <gtest/gtest.h>

#include "platform/linux/real_clock.h"

namespace tw::linux_platform {
namespace {

constexpr unsigned kFloor = 5;

// What a pass does to the screen before the loop rests.
enum class Pass { Nothing, SameCursor, MoveCursor, WriteCell, HideCursor };

void Apply(CellBuffer& screen, Pass pass, int n) {
  switch (pass) {
    case Pass::Nothing: break;
    case Pass::SameCursor: ++screen.version; break;  // a GotoXY to where the cursor stands
    case Pass::MoveCursor: screen.cursorColumn = 2 + n % 78; ++screen.version; break;
    case Pass::WriteCell: screen.At(1 + n % 80, 2) = Cell{'*', 0x0E}; ++screen.version; break;
    case Pass::HideCursor: screen.cursorShape = CursorShape{0x20, 0}; ++screen.version; break;
  }
}

TEST(PassRest, ACursorThatOnlyMovesRestsAFrame) {
  struct Case {
    const char* what;
    std::vector<Pass> passes;
    std::vector<unsigned> rests;
  };
  const Pass N = Pass::Nothing;
  const std::vector<Case> cases = {
      {"an animation keeps the floor", {Pass::WriteCell, Pass::WriteCell, Pass::WriteCell},
       {kFloor, kFloor, kFloor}},
      {"a cursor that only moves rests a frame", {Pass::MoveCursor, Pass::MoveCursor},
       {kCursorRestMs, kCursorRestMs}},
      {"a still screen rests what the loop asks", {Pass::WriteCell, N, N}, {kFloor, kFloor, kFloor}},
      {"moving the cursor to where it stands shows nothing",
       {Pass::WriteCell, Pass::SameCursor, Pass::SameCursor}, {kFloor, kFloor, kFloor}},
      {"hiding the cursor is a change", {Pass::WriteCell, Pass::HideCursor}, {kFloor, kCursorRestMs}},
  };
  for (const Case& c : cases) {
    PassRest rest;
    CellBuffer screen;
    std::vector<unsigned> got;
    for (std::size_t i = 0; i < c.passes.size(); ++i) {
      Apply(screen, c.passes[i], static_cast<int>(i));
      got.push_back(rest.After(screen, kFloor));
    }
    EXPECT_EQ(got, c.rests) << c.what;
  }
}

TEST(PassRest, ALongerRestIsNeverShortened) {
  PassRest rest;
  CellBuffer screen;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(rest.After(screen, 800), 800u);
  screen.cursorColumn = 9;
  EXPECT_EQ(rest.After(screen, 800), 800u);
}

TEST(RealClockPauses, PausesAreOwedToTheRestUpToTheirCap) {
  RealClock clock;
  // A pass of a saver with pauses of 1, 1 and 40 ms owes them all to its one rest.
  clock.Pause(1);
  clock.Pause(1);
  clock.Pause(40);
  EXPECT_EQ(clock.TakeOwedMs(), 42u);
  EXPECT_EQ(clock.TakeOwedMs(), 0u);
  // Passes that do not rest sleep what is owed once it would pass the cap, so no rest
  // later pays more than the cap of pauses.
  for (int i = 0; i < 5; ++i) clock.Pause(40);
  EXPECT_LE(clock.TakeOwedMs(), kPauseDebtCapMicros / 1000);
  // Output and pauses are paid together.
  clock.Pause(3);
  clock.ChargeOutput(20);
  EXPECT_EQ(clock.TakeOwedMs(), 3u + 20 * kOutputMicrosPerChar / 1000);
}

TEST(RealClockOutput, TheDebtIsOwedInWholeMillisecondsAndCapped) {
  RealClock clock;
  EXPECT_EQ(clock.TakeOwedMs(), 0u);
  // Charged one character at a time, as the console does for short writes, nothing is lost.
  const unsigned perMs = (1000 + kOutputMicrosPerChar - 1) / kOutputMicrosPerChar;
  for (unsigned i = 0; i < 10 * perMs; ++i) clock.ChargeOutput(1);
  const unsigned owed = 10 * perMs * kOutputMicrosPerChar;
  EXPECT_EQ(clock.TakeOwedMs(), owed / 1000);
  // The part of a millisecond left over stays owed for the next rest.
  clock.ChargeOutput((1000 - owed % 1000 + kOutputMicrosPerChar - 1) / kOutputMicrosPerChar);
  EXPECT_GE(clock.TakeOwedMs(), 1u);
  // A whole screen's worth written while no rest came is paid only up to the cap.
  for (int i = 0; i < 100; ++i) clock.ChargeOutput(2000);
  EXPECT_EQ(clock.TakeOwedMs(), kOutputDebtCapMicros / 1000);
  EXPECT_EQ(clock.TakeOwedMs(), 0u);
}

}  // namespace
}  // namespace tw::linux_platform
