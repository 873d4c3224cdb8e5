// "Rockets": nine to eighteen rockets climb from the bottom of the area, one row faster with
// every step, and are launched again from row 22 when they would pass row 2. A rocket is
// three columns wide and three rows tall: nose, body with fins, and a flickering flame.
#pragma once

#include "switch/savers/saver_animation.h"

namespace tw {

struct Rocket {
  int X = 1;      // left edge, 1..78
  int Y = 22;     // the nose's row, 2..22 when drawn; the rocket covers Y..Y + 2
  int Speed = 1;  // rows climbed in the next step
};

class Rockets : public ObjectTableSaver<Rocket, 100> {
 public:
  void Init(SaverContext s) override;
  void EraseObject(SaverContext s, int i) override;
  void MoveObject(SaverContext s, int i) override;
  void DrawObject(SaverContext s, int i) override;

  static void Launch(SaverContext s, Rocket& r);
};

}  // namespace tw
