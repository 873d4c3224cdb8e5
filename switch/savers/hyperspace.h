// "Hyperspace": twenty-five stars stream from the left edge to the right at different
// speeds, the smaller glyphs the faster; a star that reaches column 80 starts again in column
// 1 on a new row, in the same step, so no star is ever drawn in column 80.
#pragma once

#include "switch/savers/saver_animation.h"

namespace tw {

struct Star {
  int X = 1;      // column, 1..79 when drawn
  int Y = 2;      // row, 2..24
  int Size = 1;   // 1..4, chooses the glyph
  int Speed = 1;  // Size times 1..5
  int Shade = 1;  // 1..3, chooses the colour
};

class Hyperspace : public ObjectTableSaver<Star, 100> {
 public:
  void Init(SaverContext s) override;
  void EraseObject(SaverContext s, int i) override;
  void MoveObject(SaverContext s, int i) override;
  void DrawObject(SaverContext s, int i) override;

 private:
  static void StartStar(SaverContext s, Star& star);
};

// The colours of shades 1..3, shared by stars and streaks.
int ShadeColour(int shade);

}  // namespace tw
