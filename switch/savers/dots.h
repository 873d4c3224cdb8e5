// "Dots": thirty to forty-nine coloured dots wander at random, up to four columns sideways or
// one row up or down at a time, and stick to an edge of the area (columns 1..79, rows 2..24)
// until a move takes them back in.
#pragma once

#include "switch/savers/saver_animation.h"

namespace tw {

struct Dot {
  int X = 1;       // 1..79
  int Y = 2;       // 2..24
  int Colour = 2;  // 2..16; 16 cannot be seen
};

// The four moves a dot draws from: k = 1 right by amount, 2 left by amount, 3 down, 4 up.
// Applies one and keeps the dot on the area.
void MoveDot(Dot& dot, int k, int amount);

class Dots : public ObjectTableSaver<Dot, 100> {
 public:
  void Init(SaverContext s) override;
  void EraseObject(SaverContext s, int i) override;
  void MoveObject(SaverContext s, int i) override;
  void DrawObject(SaverContext s, int i) override;
};

}  // namespace tw
