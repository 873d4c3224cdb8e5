// Pong: the ball never gets past a paddle, the paddles' two halves send it opposite ways, and
// the ball spins one way going up and the other going down.
#include <set>

#include "platform/cp437.h"
#include "switch/savers/pong.h"
#include "tests/savers/saver_bench.h"

namespace tw::test {
namespace {

int P(const PongState& p) { return p.TopPaddleX; }

// Each seed gives a fresh screen and game. The start column is fixed, so across the seeds only the
// starting row is expected to vary.
TEST(Pong, StartsFiveColumnsIntoThePaddlesMovingAwayFromOne) {
  std::set<int> rows;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SaverBench b(seed);
    Pong pong;
    pong.Restart(b.s);
    const PongState& p = pong.state;
    EXPECT_EQ(p.BallX, 40);
    EXPECT_EQ(P(p), 35);
    EXPECT_EQ(p.BottomPaddleX, 35);
    EXPECT_EQ(p.BallDX, 1);
    // The ball starts next to one paddle and heads for the other: from row 23 it goes up (-1),
    // from row 3 it goes down (1).
    EXPECT_EQ(p.BallDY, p.BallY == 23 ? -1 : 1);
    rows.insert(p.BallY);
    EXPECT_EQ(b.machine.screen.RowText(2, 35, 42), std::string(cp437("▄┌▄▄▄▄┐▄")));
    EXPECT_EQ(b.machine.screen.RowText(24, 35, 41), std::string(cp437("▀└▀▀▀┘▀")));
    EXPECT_EQ(Foreground(b.At(35, 24).attr), kDarkGray);
  }
  // Forty seeds must turn up both starting rows and no third one.
  EXPECT_EQ(rows, (std::set<int>{3, 23}));
}

TEST(Pong, BallStaysBetweenThePaddlesForAHundredThousandSteps) {
  SaverBench b(77);
  Pong pong;
  pong.Restart(b.s);
  std::set<int> offsets;
  for (int n = 0; n < 100000; ++n) {
    pong.Step(b.s, 1);
    const PongState& p = pong.state;
    // Rows 3 and 23 lie just inside the paddles' rows, 2 and 24, so a ball outside this range
    // would be on or past a paddle.
    ASSERT_GE(p.BallY, 3) << "step " << n;
    ASSERT_LE(p.BallY, 23) << "step " << n;
    ASSERT_GE(p.BallX, P(p)) << "step " << n;
    ASSERT_LE(p.BallX, P(p) + 8) << "step " << n;
    ASSERT_EQ(p.BottomPaddleX, P(p));
    ASSERT_GE(P(p), 1);
    // The paddles span offsets 0 to 8, so a left edge of 72 puts the last offset on column 80, the
    // screen's edge.
    ASSERT_LE(P(p), 72);
    offsets.insert(p.BallX - P(p));
  }
  EXPECT_EQ(offsets.size(), 9u);  // every column of the paddles is met
}

TEST(Pong, PaddleHalvesReturnTheBallToOppositeSides) {
  struct Case {
    int row;     // the row it arrives at
    int offset;  // column into the paddles
    bool goesRight;
  };
  // The halves split between offsets 3 and 4. The left half sends the ball right at the top and
  // left at the bottom.
  const Case cases[] = {
      {3, 0, true},   {3, 3, true},   {3, 4, false},  {3, 8, false},
      {23, 0, false}, {23, 3, false}, {23, 4, true},  {23, 8, true},
  };
  for (const Case& c : cases) {
    for (std::uint64_t seed : {1u, 2u, 3u, 4u}) {
      SaverBench b(seed);
      Pong pong;
      PongState& p = pong.state;
      p.TopPaddleX = p.BottomPaddleX = 30;
      p.BallX = 30 + c.offset;
      p.BallDX = 1;
      p.BallDY = c.row == 3 ? -1 : 1;
      // The ball is put one row short of the paddle, so a single Move lands on it: for row 3 it
      // starts on row 4 going up.
      p.BallY = c.row - p.BallDY;
      pong.Move(b.s);
      EXPECT_EQ(p.BallY, c.row);
      EXPECT_EQ(p.BallDY, c.row == 3 ? 1 : -1);
      EXPECT_EQ(p.BallX - P(p), c.offset);
      EXPECT_EQ(p.BallDX > 0, c.goesRight) << "row " << c.row << " offset " << c.offset;
      // The new sideways speed may differ by seed, so only its range and sign are checked. It is
      // never 0, so the ball never goes straight up or down.
      EXPECT_GE(std::abs(p.BallDX), 1);
      EXPECT_LE(std::abs(p.BallDX), 4);
    }
  }
}

TEST(Pong, SideWallsTurnTheBallAndStopThePaddles) {
  struct Case {
    int ballX, dx, paddleX;
    int toBallX, toDX, toPaddleX;
  };
  // Moves that would pass a limit are held to it: 78 + 4 = 82 becomes 80 and the step turns to -4,
  // while paddles at 72 stay there. Reaching column 80 or 1 exactly also turns the ball. The last
  // case meets no limit, so all move by 3.
  const Case cases[] = {
      {78, 4, 72, 80, -4, 72},
      {76, 4, 70, 80, -4, 72},
      {3, -4, 2, 1, 4, 1},
      {5, -4, 1, 1, 4, 1},
      {50, 3, 45, 53, 3, 48},
  };
  SaverBench b;
  for (const Case& c : cases) {
    Pong pong;
    PongState& p = pong.state;
    p.BallX = c.ballX;
    // In mid-screen the ball meets no paddle, so only the side walls can change its step.
    p.BallY = 12;
    p.BallDX = c.dx;
    p.BallDY = 1;
    p.TopPaddleX = p.BottomPaddleX = c.paddleX;
    pong.Move(b.s);
    EXPECT_EQ((std::vector<int>{p.BallX, p.BallDX, p.TopPaddleX, p.BottomPaddleX}),
              (std::vector<int>{c.toBallX, c.toDX, c.toPaddleX, c.toPaddleX}))
        << c.ballX << " by " << c.dx << " paddles at " << c.paddleX;
  }
}

TEST(Pong, BallSpinsOneWayUpAndTheOtherDown) {
  const auto glyphs = [](int dy) {
    SaverBench b;
    Pong pong;
    pong.state.BallX = 40;
    pong.state.BallY = 12;
    pong.state.BallDY = dy;
    pong.state.Spin = 1;
    std::string seen;
    for (int n = 0; n < 5; ++n) {
      // Draw is called without Move, so the ball stays in one cell and only its spin advances.
      pong.Draw(b.s);
      seen += static_cast<char>(b.At(40, 12).ch);
      EXPECT_EQ(Foreground(b.At(40, 12).attr), kYellow);
    }
    return seen;
  };
  // Four glyphs make a full turn and the fifth repeats the first. Going down runs the same turn
  // backwards.
  EXPECT_EQ(glyphs(-1), std::string(cp437("/─\\│/")));
  EXPECT_EQ(glyphs(1), std::string(cp437("/│\\─/")));
}

TEST(Pong, EraseLeavesOnlyTheNewBallAndPaddles) {
  SaverBench b(5);
  Pong pong;
  pong.Restart(b.s);
  for (int n = 0; n < 500; ++n) pong.Step(b.s, 1);
  int marks = 0;
  // The paddles' rows are left out, so one mark means the ball alone; a cell not erased on the way
  // would raise the count.
  for (int r = 3; r <= 23; ++r)
    for (int c = 1; c <= 80; ++c) marks += b.At(c, r).ch != ' ';
  EXPECT_EQ(marks, 1);
  EXPECT_NE(b.At(pong.state.BallX, pong.state.BallY).ch, ' ');
  // The string index counts from 0 and screen columns from 1, hence the - 1.
  EXPECT_EQ(b.machine.screen.RowText(2).find_first_not_of(' '),
            static_cast<std::size_t>(pong.state.TopPaddleX - 1));
}

}  // namespace
}  // namespace tw::test
