// "Pong": a spinning ball bounces between a paddle on row 2 and a paddle on row 24, which
// follow its sideways motion. Ball and paddles move by the same step and only the side walls
// change the distance between them, so the ball's column stays within P..P + 8 (P being the
// paddles' common column) and every arrival at row 3 or 23 is returned: the ball never gets
// past a paddle.
#pragma once

#include "switch/savers/saver_animation.h"

namespace tw {

struct PongState {
  int BallX = 40, BallY = 3;  // columns 1..80, rows 3..23
  int BallDX = 1;             // -4..-1 or 1..4
  int BallDY = 1;             // -1 or 1
  int TopPaddleX = 35, TopPaddleY = 2;
  int BottomPaddleX = 35, BottomPaddleY = 24;
  int Spin = 1;  // 1..8, the ball glyph drawn next
};

class Pong : public SaverAnimation {
 public:
  void Restart(SaverContext s) override;
  void Step(SaverContext s, int objectIndex) override;

  void Initialise(SaverContext s);
  void EraseBall(SaverContext s);
  void Move(SaverContext s);
  void Draw(SaverContext s);

  PongState state;
};

}  // namespace tw
