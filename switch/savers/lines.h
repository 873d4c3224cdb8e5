// "Lines": forty-five horizontal streaks shoot across the area from either side. A streak
// that reaches an edge starts anew on a random side; a right-moving streak is never drawn
// beyond column 78, a left-moving one starts with its right end in column 79.
#pragma once

#include "switch/savers/saver_animation.h"

namespace tw {

struct Streak {
  int X = 1;       // column of the left end
  int Y = 2;       // row, 2..23
  int Length = 1;  // cells, 1..5
  int Speed = 2;   // 2..Length + 1 moving right, the negative of that moving left
  int Shade = 1;   // 1..3, chooses the colour
};

class Lines : public ObjectTableSaver<Streak, 100> {
 public:
  void Init(SaverContext s) override;
  void EraseObject(SaverContext s, int i) override;
  void MoveObject(SaverContext s, int i) override;
  void DrawObject(SaverContext s, int i) override;

  static void StartStreak(SaverContext s, Streak& streak);
};

}  // namespace tw
