// Dots: a step draws one of four moves for one dot and keeps it on the area by clamping.
#include "switch/savers/dots.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"

namespace tw {

namespace {

// Per k: columns moved per unit of the drawn amount, and rows moved.
struct DotMove {
  int columnsPerUnit, rows;
};
constexpr std::array<DotMove, 4> kDotMoves = {{{1, 0}, {-1, 0}, {0, 1}, {0, -1}}};

}  // namespace

void MoveDot(Dot& d, int k, int amount) {
  if (k >= 1 && k <= 4) {
    const DotMove& m = kDotMoves[static_cast<std::size_t>(k - 1)];
    d.X += m.columnsPerUnit * amount;
    d.Y += m.rows;
  }
  d.X = std::clamp(d.X, 1, 79);
  d.Y = std::clamp(d.Y, 2, 24);
}

void Dots::Init(SaverContext s) {
  s.saver.SaverObjectCount = s.random.Uniform(30, 49);
  for (int i = 1; i <= s.saver.SaverObjectCount; ++i) {
    Dot& d = At(i);
    d.X = s.random.Uniform(1, 79);
    d.Y = s.random.Uniform(2, 23);
    d.Colour = s.random.Uniform(2, 16);
  }
}

void Dots::EraseObject(SaverContext s, int i) { BlankAt(s.con, At(i).X, At(i).Y, 1); }

void Dots::MoveObject(SaverContext s, int i) {
  const int k = s.random.Uniform(1, 4);
  // Only a sideways move draws a distance; the generator is not touched otherwise.
  const int amount = k <= 2 ? s.random.Uniform(1, 4) : 1;
  MoveDot(At(i), k, amount);
}

void Dots::DrawObject(SaverContext s, int i) {
  DrawAt(s.con, At(i).X, At(i).Y, At(i).Colour, cp437("·"));
}

}  // namespace tw
