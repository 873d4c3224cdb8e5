// Swirly: the spiral's path, what the painting pass covers, and the erasing pass that follows
// the same path.
#include "switch/savers/swirly.h"
#include "tests/savers/saver_bench.h"

namespace tw::test {
namespace {

bool Painted(const SaverBench& b, int column, int row) { return b.At(column, row).ch != ' '; }

TEST(Swirly, SpiralClosesAfter1022Steps) {
  SwirlState w;
  int steps = 0;
  while (!SpiralClosed(w) && steps < 5000) {
    ASSERT_GE(w.X, 2);
    ASSERT_LE(w.X, 77);
    ASSERT_GE(w.Y, 3);
    ASSERT_LE(w.Y, 23);
    MoveHead(w);
    ++steps;
  }
  EXPECT_EQ(steps, 1022);
  EXPECT_EQ(w.X, 41);
  EXPECT_EQ(w.Y, 14);
  EXPECT_EQ(w.RightLimit, 37);
  EXPECT_EQ(w.BottomLimit, 13);
  EXPECT_EQ(w.LeftLimit, 38);
  EXPECT_EQ(w.TopLimit, 13);
}

TEST(Swirly, PaintsColumnsTwoToSeventySevenOfRowsThreeToTwentyThreeThenErasesThem) {
  SaverBench b;
  b.Run(9);
  b.Pass();
  // The first step paints one cell at the head's start.
  for (int r = 2; r <= 24; ++r)
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(Painted(b, c, r), c == 2 && r == 3) << c << "," << r;

  b.Pass(75);  // along row 3 to column 77, where the head turns down
  b.Pass();
  for (int c = 70; c <= 80; ++c) EXPECT_EQ(Painted(b, c, 4), c >= 74 && c <= 77) << c;

  b.Pass(1022 - 77);
  auto* swirly = static_cast<Swirly*>(b.s.saver.running.get());
  EXPECT_TRUE(swirly->state.Erasing);
  for (int r = 2; r <= 24; ++r)
    for (int c = 1; c <= 80; ++c) {
      // The spiral closes with the head at (41, 14) before it paints there, which leaves
      // the last band of four in the middle, columns 38..41 of row 14, unpainted.
      const bool middle = r == 14 && c >= 38 && c <= 41;
      const bool inside = c >= 2 && c <= 77 && r >= 3 && r <= 23 && !middle;
      ASSERT_EQ(Painted(b, c, r), inside) << c << "," << r;
      if (inside) {
        ASSERT_GE(Foreground(b.At(c, r).attr), 2);
        ASSERT_LE(Foreground(b.At(c, r).attr), 14);
      }
    }

  b.Pass(1021);
  EXPECT_TRUE(swirly->state.Erasing);
  b.Pass();
  EXPECT_FALSE(swirly->state.Erasing);
  EXPECT_TRUE(b.AreaBlank());
}

TEST(Swirly, RestartDuringTheErasingPassPaintsOnAClearedArea) {
  SaverBench b;
  b.Run(9);
  b.Pass(1022 + 300);
  ASSERT_TRUE(static_cast<Swirly*>(b.s.saver.running.get())->state.Erasing);
  b.s.saver.SaverRestart = true;
  b.Pass();
  EXPECT_FALSE(static_cast<Swirly*>(b.s.saver.running.get())->state.Erasing);
  for (int r = 2; r <= 24; ++r)
    for (int c = 1; c <= 80; ++c) EXPECT_EQ(Painted(b, c, r), c == 2 && r == 3) << c << "," << r;
}

}  // namespace
}  // namespace tw::test
