// Lines: each streak keeps its speed until it reaches an edge, then starts anew; a start
// draws length, speed, side, row and shade in that order.
#include "switch/savers/lines.h"

#include "platform/cp437.h"
#include "switch/savers/hyperspace.h"

namespace tw {

void Lines::StartStreak(SaverContext s, Streak& k) {
  k.Length = s.random.Uniform(1, 5);
  k.Speed = s.random.Uniform(2, k.Length + 1);
  if (s.random.Uniform(1, 2) == 1) {
    k.X = 1;
  } else {
    k.X = 80 - k.Length;
    k.Speed = -k.Speed;
  }
  k.Y = s.random.Uniform(2, 23);
  k.Shade = s.random.Uniform(1, 3);
}

void Lines::Init(SaverContext s) {
  s.saver.SaverObjectCount = 45;
  for (int i = 1; i <= 45; ++i) StartStreak(s, At(i));
}

void Lines::EraseObject(SaverContext s, int i) { BlankAt(s.con, At(i).X, At(i).Y, At(i).Length); }

void Lines::MoveObject(SaverContext s, int i) {
  Streak& k = At(i);
  k.X += k.Speed;
  if (k.X >= 80 - k.Length) StartStreak(s, k);
  // Also sees a streak just started on the left side, which then starts once more: so a
  // streak leaving on the right comes back on the right three times in four.
  if (k.X <= 1) StartStreak(s, k);
}

void Lines::DrawObject(SaverContext s, int i) {
  const Streak& k = At(i);
  static constexpr auto kLine = cp437("─────");
  DrawAt(s.con, k.X, k.Y, ShadeColour(k.Shade),
         kLine.view().substr(0, static_cast<std::size_t>(k.Length)));
}

}  // namespace tw
