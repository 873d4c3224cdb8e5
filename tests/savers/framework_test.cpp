// Which saver runs, when random mode changes it, the object index, the restart and the pauses.
#include <set>

#include "switch/savers/saver_animation.h"
#include "tests/savers/saver_bench.h"

namespace tw::test {
namespace {

// Number 12 with the mode flag set is the state before a random start. SaverStart has to replace
// the 12 with a real saver's number, since 12 is not in the expected set.
TEST(SaverSelection, RandomModeRunsTwoToTenAndNeverDefaultOrDots) {
  std::set<int> first;
  // One start yields one number, so it takes many seeds to fill the set. The exact comparison then
  // proves both halves: 2 to 10 all come up, and 1, 11 and 12 do not.
  for (std::uint64_t seed = 1; seed <= 300; ++seed) {
    SaverBench b(seed);
    b.s.saver.SaverNumber = 12;
    b.s.saver.RandomSaverMode = true;
    SaverStart(b.s);
    first.insert(b.s.saver.SaverNumber);
  }
  EXPECT_EQ(first, (std::set<int>{2, 3, 4, 5, 6, 7, 8, 9, 10}));

  // An hour of changes every ten seconds.
  SaverBench b(7);
  b.s.saver.SaverNumber = 12;
  b.s.saver.RandomSaverMode = true;
  b.s.saver.SaverDelay = 10;
  SaverStart(b.s);
  std::set<int> changes;
  // The clock is virtual and moves on 5 ms after each pass, so the number is sampled far more
  // often than it can change and no saver in between is missed.
  while (b.machine.clock.Elapsed() < sim::Sec(3600)) {
    b.Pass();
    changes.insert(b.s.saver.SaverNumber);
    b.machine.clock.Advance(sim::Ms(5));
  }
  EXPECT_EQ(changes, (std::set<int>{2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_TRUE(b.s.saver.RandomSaverMode);
}

// The switch second is the start second plus the delay, modulo 60, because it is compared with the
// seconds of the clock: 30 + 59 = 89 gives 29, 49 + 10 stays 59, and 50 + 10 must become 0, as no
// clock shows second 60.
TEST(SaverSelection, SwitchSecondIsDelayLaterOnTheClock) {
  struct Case {
    int delay, second, expected;
  };
  for (const Case& c : {Case{59, 30, 29}, Case{10, 55, 5}, Case{30, 0, 30}, Case{10, 49, 59},
                        Case{10, 50, 0}, Case{59, 0, 59}}) {
    SaverBench b(1, c.second);
    b.s.saver.SaverNumber = 12;
    b.s.saver.RandomSaverMode = true;
    b.s.saver.SaverDelay = c.delay;
    SaverStart(b.s);
    EXPECT_EQ(b.s.saver.SaverSwitchSecond, c.expected) << c.delay << " at " << c.second;
  }
}

TEST(SaverSelection, RandomChangeComesAtTheSwitchSecondAndRestarts) {
  SaverBench b(3, 20);
  b.s.saver.SaverNumber = 12;
  b.s.saver.RandomSaverMode = true;
  b.s.saver.SaverDelay = 15;
  SaverStart(b.s);
  ASSERT_EQ(b.s.saver.SaverSwitchSecond, 35);
  b.Pass();
  // Passes stop at second 34, short of the switch second 20 + 15 = 35, so the restart cannot come
  // before the litter is laid.
  while (b.machine.clock.Now().second < 34) {
    b.Pass();
    b.machine.clock.Advance(sim::Ms(5));
  }
  // Just before the change: put litter in the area that only a restart clears.
  b.machine.screen.At(40, 12) = kMark;
  b.MarkRow(1);
  b.MarkRow(25);
  while (b.machine.clock.Now().second != 35) b.machine.clock.Advance(sim::Ms(5));
  // The clock reached 35 without a pass, so this single one has to notice the second, set the next
  // switch to 35 + 15 = 50 and carry out the restart.
  b.Pass();
  EXPECT_EQ(b.s.saver.SaverSwitchSecond, 50);
  EXPECT_NE(b.At(40, 12).ch, kMark.ch);
  EXPECT_TRUE(b.RowMarked(1));
  EXPECT_TRUE(b.RowMarked(25));
}

TEST(SaverSelection, WithoutRandomModeOnlyAltNChangesTheSaver) {
  SaverBench b;
  b.Run(6);
  b.s.saver.SaverDelay = 10;
  // A delay of 10 would give random mode some 30 changes in these 300 seconds; with the mode off
  // it must have no effect.
  while (b.machine.clock.Elapsed() < sim::Sec(300)) {
    b.Pass();
    b.machine.clock.Advance(sim::Ms(5));
  }
  EXPECT_EQ(b.s.saver.SaverNumber, 6);
}

TEST(SaverSelection, AltNChoosesAnySaverAndKeepsTheSchedule) {
  SaverBench b(11, 40);
  b.s.saver.SaverNumber = 12;
  b.s.saver.RandomSaverMode = true;
  b.s.saver.SaverDelay = 30;
  SaverStart(b.s);
  b.Pass();
  // 40 + 30 wraps to second 10, and none of the choices below may move it.
  const int scheduled = b.s.saver.SaverSwitchSecond;
  std::set<int> chosen;
  for (int n = 0; n < 500; ++n) {
    // NextSaver leaves the restart flag up and the next pass takes it down. Unlike random mode's
    // own draws, this choice also reaches 1 and 11.
    NextSaver(b.s);
    EXPECT_TRUE(b.s.saver.SaverRestart);
    chosen.insert(b.s.saver.SaverNumber);
    b.Pass();
    EXPECT_FALSE(b.s.saver.SaverRestart);
  }
  EXPECT_EQ(chosen, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(b.s.saver.SaverSwitchSecond, scheduled);
  EXPECT_TRUE(b.s.saver.RandomSaverMode);
}

// From a restart the index is the passes modulo the limit, plus 1, where the limit is the count
// but at most 100: with 150, pass 99 gives 100, pass 100 gives 1 and pass 101 gives 2. A count of
// 0 holds the index at 1.
TEST(SaverObjectIndex, WrapsAtTheCountAtAHundredOrAtOnce) {
  struct Case {
    int count, passes, index;  // the index after that many passes from a restart
  };
  const Case cases[] = {
      {3, 1, 2},    {3, 2, 3},    {3, 3, 1},     {3, 4, 2},   {0, 1, 1},   {0, 7, 1},
      {100, 99, 100}, {100, 100, 1}, {150, 99, 100}, {150, 100, 1}, {150, 101, 2},
  };
  for (const Case& c : cases) {
    SaverBench b;
    b.Run(1);  // Default has no table: the count stays as the previous saver left it
    b.s.saver.SaverObjectCount = c.count;
    b.Pass(c.passes);
    EXPECT_EQ(b.index, c.index) << "count " << c.count << " after " << c.passes;
  }
}

TEST(SaverObjectIndex, ObjectsTakeTurnsInTableOrder) {
  SaverBench b;
  b.Run(7);  // ten balls
  b.Pass();
  EXPECT_EQ(b.s.saver.SaverObjectCount, 10);
  // The pass that restarts already moves the index on, so the list opens with 2; ten more passes
  // run up to 10 and wrap to 1 and 2.
  std::vector<int> seen{b.index};
  for (int n = 0; n < 10; ++n) {
    b.Pass();
    seen.push_back(b.index);
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 2}));
}

TEST(SaverRestart, ClearsRowsTwoToTwentyFourOnly) {
  SaverBench b;
  for (int r = 1; r <= kScreenRows; ++r) b.MarkRow(r);
  b.Run(1);
  b.Pass();
  EXPECT_TRUE(b.RowMarked(1));
  EXPECT_TRUE(b.RowMarked(25));
  EXPECT_TRUE(b.AreaBlank());
  EXPECT_EQ(Background(b.At(40, 12).attr), kBlack);
  EXPECT_EQ(b.machine.console.WindowTop(), 1);
  EXPECT_EQ(b.machine.console.WindowBottom(), 25);
}

TEST(SaverRestart, NumberThatNamesNoSaverLeavesTheAreaBlank) {
  // Values on both sides of the valid range. Fifty passes show that such a number draws nothing
  // later either, not just at the restart.
  for (int number : {0, -3, 13, 200}) {
    SaverBench b;
    for (int r = 1; r <= kScreenRows; ++r) b.MarkRow(r);
    b.Run(number);
    b.Pass(50);
    EXPECT_TRUE(b.AreaBlank()) << number;
    EXPECT_TRUE(b.RowMarked(1)) << number;
    EXPECT_TRUE(b.RowMarked(25)) << number;
  }
}

TEST(CursorSavers, DefaultParksTheCursorAndRandomCursorWandersOverRowsTwoToTwentyThree) {
  SaverBench d;
  d.Run(1);
  for (int n = 0; n < 20; ++n) {
    d.Pass();
    EXPECT_EQ(d.machine.screen.cursorColumn, 1);
    EXPECT_EQ(d.machine.screen.cursorRow, 2);
  }
  EXPECT_TRUE(d.AreaBlank());
  EXPECT_EQ(d.machine.console.TextAttr(), 0x07);

  SaverBench r;
  r.Run(2);
  std::set<int> columns, rows;
  // Columns and rows are gathered apart, so the 5000 passes need to hit 80 columns and 22 rows,
  // not all 1760 pairs of them.
  for (int n = 0; n < 5000; ++n) {
    r.Pass();
    columns.insert(r.machine.screen.cursorColumn);
    rows.insert(r.machine.screen.cursorRow);
  }
  EXPECT_TRUE(r.AreaBlank());
  EXPECT_EQ(r.machine.console.TextAttr(), 0x0F);
  EXPECT_EQ(columns.size(), 80u);
  EXPECT_EQ(*rows.begin(), 2);
  EXPECT_EQ(*rows.rbegin(), 23);
  EXPECT_EQ(rows.size(), 22u);
}

TEST(SaverPauses, EachStepPausesAsItsSaverSays) {
  struct Case {
    int saver;
    sim::SimClock::Micros pause;
  };
  // Pong's two 1 ms pauses inside its draw come on top of its 40 ms.
  const Case cases[] = {{1, 0},  {2, 0}, {3, sim::Ms(1)}, {4, sim::Ms(42)},
                        {5, sim::Ms(1)}, {6, 0}, {7, sim::Ms(3)}, {8, 0},
                        {9, 0},  {10, sim::Ms(2)}, {11, sim::Ms(1)}};
  for (const Case& c : cases) {
    SaverBench b;
    // Reading the clock must cost no time here, or the differences below would hold more than the
    // pauses.
    b.machine.clock.readQuantum = 0;
    b.Run(c.saver);
    // The first pass carries the restart, so it is kept out of the measurement.
    b.Pass();
    for (int n = 0; n < 5; ++n) {
      const auto before = b.machine.clock.Elapsed();
      b.Pass();
      EXPECT_EQ(b.machine.clock.Elapsed() - before, c.pause) << "saver " << c.saver;
    }
  }
}

}  // namespace
}  // namespace tw::test
