// "Raindrops": forty to sixty-nine drops fall down the area, the bigger ones faster, and a drop
// that falls past row 24 starts again on row 2 in a new column, in the same step.
#pragma once

#include "switch/savers/saver_animation.h"

namespace tw {

struct Drop {
  int X = 1;      // 1..79
  int Y = 2;      // row of the drop's cell, 2..24 when drawn
  int Speed = 1;  // rows fallen per step, always equal to Size
  int Size = 1;   // 1..4, chooses the glyph
};

class Raindrops : public ObjectTableSaver<Drop, 100> {
 public:
  void Init(SaverContext s) override;
  void EraseObject(SaverContext s, int i) override;
  void MoveObject(SaverContext s, int i) override;
  void DrawObject(SaverContext s, int i) override;

 private:
  static void StartDrop(SaverContext s, Drop& d);
};

}  // namespace tw
