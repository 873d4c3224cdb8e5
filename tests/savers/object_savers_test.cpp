// The moves of the object-table savers at the edges of the area: wraps, bounces, clamps and
// fresh starts, one table of cases per saver.
#include <map>
#include <set>

#include "platform/cp437.h"
#include "switch/savers/bouncing_balls.h"
#include "switch/savers/bugs.h"
#include "switch/savers/dots.h"
#include "switch/savers/hyperspace.h"
#include "switch/savers/lines.h"
#include "switch/savers/raindrops.h"
#include "switch/savers/rockets.h"
#include "tests/savers/saver_bench.h"

namespace tw::test {
namespace {

// X runs from 1 to 75 and Y from 2 to 21. The box is four cells each way, so at 75,21 it ends in
// column 78 and row 24, clear of the key line. The axes wrap separately, and a diagonal step from
// a corner wraps both. The wraps are not mirror images: going down past 21 leads to row 2, but
// going up past 2 leads to row 20.
TEST(BugMoves, WrapAroundKeepsTheBoxOnTheArea) {
  struct Case {
    int x, y, direction, toX, toY;
  };
  const Case cases[] = {
      {75, 10, kBugRight, 1, 10},      {1, 10, kBugLeft, 75, 10},
      {10, 21, kBugDown, 10, 2},       {10, 2, kBugUp, 10, 20},
      {75, 21, kBugDownRight, 1, 2},   {1, 2, kBugUpLeft, 75, 20},
      {1, 21, kBugDownLeft, 75, 2},    {75, 2, kBugUpRight, 1, 20},
      {74, 20, kBugDownRight, 75, 21}, {2, 3, kBugUpLeft, 1, 2},
  };
  SaverBench b;
  Bugs bugs;
  b.s.saver.SaverObjectCount = 1;
  for (const Case& c : cases) {
    // The bug is put straight into the table without Init, so each case starts from exact values
    // and nothing random takes part.
    bugs.At(1) = Bug{c.x, c.y, c.direction, 1};
    bugs.MoveObject(b.s, 1);
    EXPECT_EQ(bugs.At(1).X, c.toX) << c.x << "," << c.y << " dir " << c.direction;
    EXPECT_EQ(bugs.At(1).Y, c.toY) << c.x << "," << c.y << " dir " << c.direction;
  }
}

TEST(BugDrawing, SpriteCellsTakeTheirGlyphsAndColours) {
  SaverBench b;
  Bugs bugs;
  b.s.saver.SaverObjectCount = 1;
  // The box is filled with marks first, so a blank found afterwards proves that the draw wrote a
  // space there rather than skipped the cell.
  for (int r = 5; r <= 8; ++r)
    for (int c = 10; c <= 13; ++c) b.machine.screen.At(c, r) = kMark;
  bugs.At(1) = Bug{10, 5, kBugUpLeft, 1};  // "☺─__", "│O─_", "_│O─", "__│_"
  bugs.DrawObject(b.s, 1);
  struct Want {
    int column, row;
    std::uint8_t ch;
    int colour;  // -1: a written blank, in any colour
  };
  const Want cells[] = {
      {10, 5, 0x01, kRed}, {11, 5, 0xC4, kLightGray}, {12, 5, ' ', -1},
      {10, 6, 0xB3, kLightGray}, {11, 6, 'O', kBrown}, {12, 6, 0xC4, kLightGray},
      {10, 7, ' ', -1}, {13, 7, 0xC4, kLightGray}, {12, 8, 0xB3, kLightGray}, {13, 8, ' ', -1},
  };
  for (const Want& w : cells) {
    EXPECT_EQ(b.At(w.column, w.row).ch, w.ch) << w.column << "," << w.row;
    if (w.colour >= 0) {
      EXPECT_EQ(Foreground(b.At(w.column, w.row).attr), w.colour);
    }
  }
  // Drawing is what moves the frame on; the test never called a move.
  EXPECT_EQ(bugs.At(1).Frame, 2);

  // Sideways bugs are three rows tall: the fourth row of the box is not touched.
  bugs.At(1) = Bug{30, 5, kBugRight, 1};
  for (int c = 30; c <= 33; ++c) b.machine.screen.At(c, 8) = kMark;
  bugs.DrawObject(b.s, 1);
  // Row 6 is the middle one of the three. The literal goes through cp437 because the screen holds
  // code page bytes, one to a cell, while the source text may need several for one sign.
  EXPECT_EQ(b.machine.screen.RowText(6, 30, 32), std::string(cp437("OO☺")));
  for (int c = 30; c <= 33; ++c) EXPECT_EQ(b.At(c, 8), kMark);

  // The erase clears the whole box, also what the frame left alone.
  bugs.EraseObject(b.s, 1);
  for (int r = 5; r <= 8; ++r) EXPECT_EQ(b.machine.screen.RowText(r, 30, 33), "    ");
}

// The frame runs 1, 2, 3, 1, and only a draw that starts at frame 2 may change the direction. The
// bug is never moved, so all 3000 draws happen in one place.
TEST(BugDrawing, TurnsOnlyInTheDrawThatLeavesTheThirdFrameNext) {
  SaverBench b(5);
  Bugs bugs;
  b.s.saver.SaverObjectCount = 1;
  bugs.At(1) = Bug{20, 8, kBugDown, 1};
  int turns = 0;
  for (int n = 0; n < 3000; ++n) {
    const Bug before = bugs.At(1);
    bugs.DrawObject(b.s, 1);
    // The modulo gives 1 to 2, 2 to 3 and 3 back to 1.
    EXPECT_EQ(bugs.At(1).Frame, before.Frame % 3 + 1);
    if (bugs.At(1).Direction != before.Direction) {
      ++turns;
      EXPECT_EQ(before.Frame, 2);
    }
  }
  // Course changes in 7/16 of the 1000 turn draws.
  EXPECT_GT(turns, 360);
  EXPECT_LT(turns, 520);

  // The restart draws every bug once, from frame 1, and turns none.
  SaverBench plain(9), restarted(9);
  Bugs initOnly, drawn;
  initOnly.Init(plain.s);
  drawn.Restart(restarted.s);
  for (int i = 1; i <= plain.s.saver.SaverObjectCount; ++i) {
    EXPECT_EQ(drawn.At(i).Direction, initOnly.At(i).Direction);
    EXPECT_EQ(drawn.At(i).Frame, 2);
  }
}

// X is held to 1 to 79 and Y to 2 to 24. A ball that would pass an edge is set on it and that axis
// reverses: 78 + 5 = 83 becomes 79 with DX -5. Landing exactly on column 79, as 74 + 5 does,
// reverses as well. In the corner case 77,24 both axes turn in one step.
TEST(BallMoves, BounceOffTheEdgesOfTheArea) {
  struct Case {
    Ball from;
    int x, y, dx, dy;
  };
  const Case cases[] = {
      {{78, 10, 5, 1, 2}, 79, 11, -5, 1},  {{3, 10, -5, 1, 2}, 1, 11, 5, 1},
      {{40, 24, 1, 1, 2}, 41, 24, 1, -1},  {{40, 2, 1, -1, 2}, 41, 2, 1, 1},
      {{77, 24, 2, 1, 2}, 79, 24, -2, -1}, {{40, 10, 3, -1, 2}, 43, 9, 3, -1},
      {{74, 10, 5, 1, 2}, 79, 11, -5, 1},
  };
  SaverBench b;
  BouncingBalls balls;
  // With a single ball in the count there is no other to hit, so only the edges can reverse it.
  b.s.saver.SaverObjectCount = 1;
  for (const Case& c : cases) {
    balls.At(1) = c.from;
    balls.MoveObject(b.s, 1);
    const Ball& m = balls.At(1);
    EXPECT_EQ((std::vector<int>{m.X, m.Y, m.DX, m.DY}), (std::vector<int>{c.x, c.y, c.dx, c.dy}))
        << "from " << c.from.X << "," << c.from.Y << " by " << c.from.DX << "," << c.from.DY;
  }
}

TEST(BallMoves, OnlyTheMovingBallReversesAndTwoOthersCancel) {
  SaverBench b;
  BouncingBalls balls;
  b.s.saver.SaverObjectCount = 3;
  // One step takes this ball from 10,10 to 12,11, the cell of ball 2. It stays there with both
  // speeds reversed, while ball 2 keeps its own; ball 3 is far off.
  balls.At(1) = Ball{10, 10, 2, 1, 3};
  balls.At(2) = Ball{12, 11, 1, 1, 4};
  balls.At(3) = Ball{60, 20, 1, 1, 5};
  balls.MoveObject(b.s, 1);
  EXPECT_EQ((std::vector<int>{balls.At(1).X, balls.At(1).Y, balls.At(1).DX, balls.At(1).DY}),
            (std::vector<int>{12, 11, -2, -1}));
  EXPECT_EQ(balls.At(2).DX, 1);
  EXPECT_EQ(balls.At(2).DY, 1);

  // Ball 1 is put back, as the first move left it reversed on 12,11. Balls 2 and 3 now share that
  // cell, each hit reverses ball 1 once, and the two reversals give 2,1 again.
  balls.At(1) = Ball{10, 10, 2, 1, 3};
  balls.At(3) = Ball{12, 11, -1, -1, 5};
  balls.MoveObject(b.s, 1);
  EXPECT_EQ(balls.At(1).DX, 2);
  EXPECT_EQ(balls.At(1).DY, 1);
}

// As the cases show, k is 1 for right, 2 for left, 3 for down and 4 for up. A step too far is cut
// to the edge, so 77 + 4 = 81 gives 79 and 2 - 4 gives 1; the dot stops there and does not bounce.
TEST(DotMoves, ClampToTheArea) {
  struct Case {
    int x, y, k, amount, toX, toY;
  };
  const Case cases[] = {
      {79, 10, 1, 3, 79, 10}, {77, 10, 1, 4, 79, 10}, {2, 10, 2, 4, 1, 10},
      {40, 2, 4, 1, 40, 2},   {40, 24, 3, 1, 40, 24}, {40, 10, 1, 4, 44, 10},
      {40, 10, 2, 1, 39, 10}, {40, 10, 3, 1, 40, 11}, {40, 10, 4, 1, 40, 9},
  };
  for (const Case& c : cases) {
    Dot d{c.x, c.y, 2};
    MoveDot(d, c.k, c.amount);
    EXPECT_EQ(d.X, c.toX) << c.x << "," << c.y << " k " << c.k;
    EXPECT_EQ(d.Y, c.toY) << c.x << "," << c.y << " k " << c.k;
  }
}

TEST(DotMoves, EachStepGoesUpToFourSidewaysOrOneRow) {
  SaverBench b;
  Dots dots;
  b.s.saver.SaverObjectCount = 1;
  std::set<std::pair<int, int>> moves;
  for (int n = 0; n < 4000; ++n) {
    // The dot returns to the middle before each move, far enough from the edges that no clamp can
    // shorten a step. The set then holds the bare steps, and a step of 0,0 would fail the
    // comparison.
    dots.At(1) = Dot{40, 12, 2};
    dots.MoveObject(b.s, 1);
    moves.insert({dots.At(1).X - 40, dots.At(1).Y - 12});
  }
  EXPECT_EQ(moves, (std::set<std::pair<int, int>>{{-4, 0}, {-3, 0}, {-2, 0}, {-1, 0}, {1, 0},
                                                  {2, 0}, {3, 0}, {4, 0}, {0, -1}, {0, 1}}));
}

// The row grows by the speed, and row 24 is the last one kept: 20 + 4 = 24 stays, 22 + 3 = 25
// starts again.
TEST(DropMoves, ADropPastRowTwentyFourStartsAgainOnRowTwo) {
  struct Case {
    int y, size;
    int toY;  // 0: started again
  };
  const Case cases[] = {{22, 4, 0}, {20, 4, 24}, {24, 1, 0}, {23, 1, 24}, {21, 3, 24}, {22, 3, 0}};
  SaverBench b;
  Raindrops drops;
  b.s.saver.SaverObjectCount = 1;
  for (const Case& c : cases) {
    drops.At(1) = Drop{30, c.y, c.size, c.size};
    drops.MoveObject(b.s, 1);
    const Drop& d = drops.At(1);
    if (c.toY) {
      EXPECT_EQ(d.Y, c.toY) << c.y << " speed " << c.size;
      EXPECT_EQ(d.X, 30);
    } else {
      // A fresh drop gets a new column, so that can only be checked as a range, while its speed
      // must equal its size.
      EXPECT_EQ(d.Y, 2) << c.y << " speed " << c.size;
      EXPECT_GE(d.X, 1);
      EXPECT_LE(d.X, 79);
      EXPECT_EQ(d.Speed, d.Size);
    }
  }
}

// Column 79 is the last one kept: 74 + 5 stays, 75 + 5 = 80 starts again. Stars move right only,
// so X 1 can stand for a fresh start in the table.
TEST(StarMoves, AStarReachingColumnEightyStartsAgainInColumnOne) {
  struct Case {
    int x, speed, toX;  // toX 1: started again
  };
  const Case cases[] = {{75, 5, 1}, {74, 5, 79}, {70, 10, 1}, {60, 20, 1}, {59, 20, 79}};
  SaverBench b;
  Hyperspace stars;
  b.s.saver.SaverObjectCount = 1;
  for (const Case& c : cases) {
    stars.At(1) = Star{c.x, 12, 1, c.speed, 1};
    stars.MoveObject(b.s, 1);
    const Star& s = stars.At(1);
    EXPECT_EQ(s.X, c.toX) << c.x << " + " << c.speed;
    if (c.toX == 1) {
      // The new speed is one to five times the size, so a star of size 2 may get 2, 4, 6, 8 or 10.
      EXPECT_GE(s.Speed, s.Size);
      EXPECT_LE(s.Speed, 5 * s.Size);
      EXPECT_EQ(s.Speed % s.Size, 0);
    }
  }
}

// Going right, the streak starts anew when X + speed + length reaches 80: 77 + 2 + 1 does, 76 + 2
// + 1 = 79 does not. Going left, length plays no part and the new X must stay at 2 or more: 4 - 2
// goes on, 3 - 2 = 1 starts anew.
TEST(StreakMoves, AStreakAtAnEdgeStartsAnew) {
  struct Case {
    int x, length, speed;
    bool startsAnew;
  };
  const Case cases[] = {
      {70, 5, 6, true},  {77, 1, 2, true},   {76, 1, 2, false}, {68, 5, 6, false},
      {3, 3, -2, true},  {4, 3, -2, false},  {2, 1, -2, true},  {6, 5, -5, true},
  };
  SaverBench b;
  Lines lines;
  b.s.saver.SaverObjectCount = 1;
  for (const Case& c : cases) {
    lines.At(1) = Streak{c.x, 12, c.length, c.speed, 1};
    lines.MoveObject(b.s, 1);
    const Streak& k = lines.At(1);
    if (!c.startsAnew) {
      EXPECT_EQ(k.X, c.x + c.speed);
      continue;
    }
    // The new direction is random, so it is read from the result. A streak going right enters at
    // column 1; one going left is placed to end in column 79, so length 5 starts at 75.
    const bool right = k.Speed > 0;
    EXPECT_EQ(k.X, right ? 1 : 80 - k.Length) << c.x << " by " << c.speed;
    EXPECT_GE(std::abs(k.Speed), 2);
    EXPECT_LE(std::abs(k.Speed), k.Length + 1);
    EXPECT_GE(k.Y, 2);
    EXPECT_LE(k.Y, 23);
  }
}

// The speed is drawn from 2 to length + 1 in either direction: length 1 allows only 2, length 5
// allows 2 to 6.
TEST(StreakMoves, SpeedFollowsLengthAndTheRightEdgeSendsMostBackRight) {
  SaverBench b;
  std::map<int, std::set<int>> speeds;
  for (int n = 0; n < 4000; ++n) {
    Streak k;
    Lines::StartStreak(b.s, k);
    speeds[k.Length].insert(std::abs(k.Speed));
  }
  for (int length = 1; length <= 5; ++length) {
    // A length that never came up has an empty set in the map, so the comparison also proves that
    // all five lengths occur.
    std::set<int> want;
    for (int v = 2; v <= length + 1; ++v) want.insert(v);
    EXPECT_EQ(speeds[length], want) << "length " << length;
  }

  Lines lines;
  b.s.saver.SaverObjectCount = 1;
  int backRightFromRight = 0, backRightFromLeft = 0;
  const int trials = 8000;
  for (int n = 0; n < trials; ++n) {
    // 74 + 6 + 5 = 85 is past the right edge and, below, 3 - 3 = 0 is past the left one, so every
    // trial starts a new streak. A negative speed means that it enters at the right edge.
    lines.At(1) = Streak{74, 12, 5, 6, 1};
    lines.MoveObject(b.s, 1);
    backRightFromRight += lines.At(1).Speed < 0;
    lines.At(1) = Streak{3, 12, 3, -3, 1};
    lines.MoveObject(b.s, 1);
    backRightFromLeft += lines.At(1).Speed < 0;
  }
  // Three in four return from the right, but only half come from there after leaving on the left.
  // Over 8000 trials the deviation is about 0.005, so 0.03 leaves ample room for chance.
  EXPECT_NEAR(backRightFromRight / double(trials), 0.75, 0.03);
  EXPECT_NEAR(backRightFromLeft / double(trials), 0.5, 0.03);
}

// Each step uses the current speed and then adds 1: 22 - 5 = 17, 17 - 6 = 11, 11 - 7 = 4, which
// leaves speed 8. A launch is from row 22, where the three rows of the rocket end in row 24.
TEST(RocketMoves, ClimbFasterEveryStepAndRelaunchBeforeRowTwo) {
  SaverBench b;
  Rockets rockets;
  b.s.saver.SaverObjectCount = 1;
  rockets.At(1) = Rocket{30, 22, 5};
  std::vector<int> rows;
  for (int n = 0; n < 3; ++n) {
    rockets.MoveObject(b.s, 1);
    rows.push_back(rockets.At(1).Y);
  }
  EXPECT_EQ(rows, (std::vector<int>{17, 11, 4}));
  EXPECT_EQ(rockets.At(1).Speed, 8);
  rockets.MoveObject(b.s, 1);  // to row -4: launched again
  EXPECT_EQ(rockets.At(1).Y, 22);
  EXPECT_GE(rockets.At(1).Speed, 1);
  EXPECT_LE(rockets.At(1).Speed, 5);

  rockets.At(1) = Rocket{30, 3, 1};
  rockets.MoveObject(b.s, 1);
  EXPECT_EQ(rockets.At(1).Y, 2);  // row 2 itself is still drawn
}

TEST(RocketDrawing, NoseBodyAndAFlickeringFlame) {
  SaverBench b;
  Rockets rockets;
  b.s.saver.SaverObjectCount = 1;
  // X and Y name the top left cell of a box of three by three, so the nose is at 11,5 and the
  // flame at 11,7.
  rockets.At(1) = Rocket{10, 5, 1};
  std::set<std::uint8_t> flames;
  // The flame's colour is picked anew at each draw, so the rocket stays in place and is drawn 50
  // times until both attributes have been seen.
  for (int n = 0; n < 50; ++n) {
    rockets.DrawObject(b.s, 1);
    flames.insert(b.At(11, 7).attr);
  }
  EXPECT_EQ(b.machine.screen.RowText(5, 10, 12), std::string(cp437(" │ ")));
  EXPECT_EQ(b.machine.screen.RowText(6, 10, 12), std::string(cp437("/▀\\")));
  EXPECT_EQ(b.machine.screen.RowText(7, 10, 12), std::string(cp437(" \" ")));
  EXPECT_EQ(Foreground(b.At(11, 5).attr), kLightBlue);
  EXPECT_EQ(flames, (std::set<std::uint8_t>{0x0E, 0x8C}));  // yellow, blinking light red
}

}  // namespace
}  // namespace tw::test
