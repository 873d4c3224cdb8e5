// Bouncing Balls: each step moves one ball by its speed, clamps it back onto the area with
// a turn, and reverses it once for every other ball it lands on.
#include "switch/savers/bouncing_balls.h"

#include "platform/cp437.h"

namespace tw {

void BouncingBalls::Init(SaverContext s) {
  s.saver.SaverObjectCount = 10;
  for (int i = 1; i <= 10; ++i) {
    Ball& b = At(i);
    b.X = s.random.Uniform(1, 79);
    b.Y = s.random.Uniform(2, 23);
    b.DX = s.random.Uniform(1, 5);
    b.DY = 1;
    b.Colour = s.random.Uniform(2, 16);
  }
}

void BouncingBalls::EraseObject(SaverContext s, int i) { BlankAt(s.con, At(i).X, At(i).Y, 1); }

void BouncingBalls::MoveObject(SaverContext s, int i) {
  Ball& b = At(i);
  b.X += b.DX;
  b.Y += b.DY;
  if (b.X < 1) {
    b.X = 1;
    b.DX = -b.DX;
  } else if (b.X >= 79) {
    b.X = 79;
    b.DX = -b.DX;
  }
  if (b.Y < 2) {
    b.Y = 2;
    b.DY = -b.DY;
  } else if (b.Y > 24) {
    b.Y = 24;
    b.DY = -b.DY;
  }
  // Every ball on the new cell reverses this one once, so two of them cancel out.
  for (int j = 1; j <= s.saver.SaverObjectCount && j <= kTableSize; ++j) {
    if (j == i || At(j).X != b.X || At(j).Y != b.Y) continue;
    b.DX = -b.DX;
    b.DY = -b.DY;
  }
}

void BouncingBalls::DrawObject(SaverContext s, int i) {
  DrawAt(s.con, At(i).X, At(i).Y, At(i).Colour, cp437("▀"));
}

}  // namespace tw
