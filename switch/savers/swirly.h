// "Swirly": a head runs an inward rectangular spiral over the area, painting random
// coloured characters behind it: one cell per step on the horizontal runs, a band four cells
// wide on the vertical ones. When the spiral closes the head runs the same path again,
// erasing, and then paints anew, for as long as the saver runs.
#pragma once

#include "switch/savers/saver_animation.h"

namespace tw {

enum SwirlDirection : int { kSwirlUp = 1, kSwirlDown, kSwirlLeft, kSwirlRight };

struct SwirlState {
  int X = 2, Y = 3;  // the head's cell
  int Direction = kSwirlRight;
  int RightLimit = 77, BottomLimit = 23, LeftLimit = 2, TopLimit = 4;
  bool Erasing = false;
};

class Swirly : public SaverAnimation {
 public:
  void Restart(SaverContext s) override;
  void Step(SaverContext s, int objectIndex) override;

  SwirlState state;

 private:
  void InitialiseSpiral();
  void Paint(SaverContext s);
  void Erase(SaverContext s);
};

// Moves the head one cell along the spiral, turning inward at the limits.
void MoveHead(SwirlState& w);
// The spiral has closed: the limits have crossed.
bool SpiralClosed(const SwirlState& w);

}  // namespace tw
