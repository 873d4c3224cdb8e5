// Every saver, run for many steps: nothing lands on the status line (row 1) or the key line
// (row 25), and balls, stars and streaks never reach column 80.
#include "tests/savers/saver_bench.h"

namespace tw::test {
namespace {

TEST(SaverBounds, NoSaverWritesOutsideItsArea) {
  struct Case {
    int saver;
    bool guardsColumn80;
  };
  const Case cases[] = {{1, false}, {2, false}, {3, true},  {4, false},
                        {5, false}, {6, false}, {7, true},  {8, true},
                        {9, false}, {10, false}, {11, false}};
  for (const Case& c : cases) {
    for (std::uint64_t seed : {1u, 2u, 3u}) {
      SaverBench b(seed);
      b.MarkRow(1);
      b.MarkRow(25);
      b.Run(c.saver);
      b.Pass();
      if (c.guardsColumn80) {
        // Whatever the restart drew is still on the screen: none of it in column 80.
        for (int r = 2; r <= 24; ++r) ASSERT_EQ(b.At(80, r).ch, ' ') << c.saver << " row " << r;
        b.MarkColumn(80);
      }
      b.Pass(30000);
      EXPECT_TRUE(b.RowMarked(1)) << "saver " << c.saver << " seed " << seed;
      EXPECT_TRUE(b.RowMarked(25)) << "saver " << c.saver << " seed " << seed;
      if (c.guardsColumn80) {
        EXPECT_TRUE(b.ColumnMarked(80)) << "saver " << c.saver << " seed " << seed;
      }
      EXPECT_EQ(b.machine.console.WindowTop(), 1);
      EXPECT_EQ(b.machine.console.WindowBottom(), 25);
    }
  }
}

}  // namespace
}  // namespace tw::test
