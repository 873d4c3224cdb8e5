// "Bouncing Balls": ten balls fly diagonally, bounce off the edges of the area (columns 1..79,
// rows 2..24) and off each other. A ball that lands on another ball's cell reverses from its
// next step on; the ball it met is not touched.
#pragma once

#include "switch/savers/saver_animation.h"

namespace tw {

struct Ball {
  int X = 1;       // 1..79
  int Y = 2;       // 2..24
  int DX = 1;      // -5..-1 or 1..5
  int DY = 1;      // -1 or 1
  int Colour = 2;  // 2..16; 16 is blinking black, which cannot be seen
};

class BouncingBalls : public ObjectTableSaver<Ball, 50> {
 public:
  void Init(SaverContext s) override;
  void EraseObject(SaverContext s, int i) override;
  void MoveObject(SaverContext s, int i) override;
  void DrawObject(SaverContext s, int i) override;
};

}  // namespace tw
