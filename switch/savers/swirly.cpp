// Swirly: the head paints (or erases) at its cell, moves along the spiral and turns inward at
// each side's limit; when the limits cross, the spiral starts over in the other mode.
#include "switch/savers/swirly.h"

#include <array>

namespace tw {

namespace {

// Per direction: the head's move, the limit at which it turns, the direction it turns to,
// and how far that limit then closes in.
struct Leg {
  int dx, dy;
  int SwirlState::*limit;
  int next;
  int closeBy;
};
constexpr std::array<Leg, 4> kLegs = {{
    {0, -1, &SwirlState::TopLimit, kSwirlRight, 1},
    {0, 1, &SwirlState::BottomLimit, kSwirlLeft, -1},
    {-1, 0, &SwirlState::LeftLimit, kSwirlUp, 4},
    {1, 0, &SwirlState::RightLimit, kSwirlDown, -4},
}};

// The band of a vertical run: four cells from X going up, ending at X going down.
int BandLeft(const SwirlState& w) { return w.Direction == kSwirlDown ? w.X - 3 : w.X; }

bool Vertical(const SwirlState& w) {
  return w.Direction == kSwirlUp || w.Direction == kSwirlDown;
}

}  // namespace

void Swirly::InitialiseSpiral() {
  state.X = 2;
  state.Y = 3;
  state.Direction = kSwirlRight;
  state.RightLimit = 77;
  state.BottomLimit = 23;
  state.LeftLimit = 2;
  state.TopLimit = 4;
}

void Swirly::Restart(SaverContext) {
  InitialiseSpiral();
  state.Erasing = false;
}

void Swirly::Step(SaverContext s, int) {
  if (state.Erasing)
    Erase(s);
  else
    Paint(s);
  MoveHead(state);
  if (SpiralClosed(state)) {
    InitialiseSpiral();
    state.Erasing = !state.Erasing;
  }
}

void Swirly::Paint(SaverContext s) {
  s.con.TextColor(s.random.Uniform(2, 14));
  s.con.GotoXY(state.X, state.Y);
  if (Vertical(state)) {
    s.con.GotoXY(BandLeft(state), state.Y);
    for (int n = 0; n < 4; ++n) {
      s.con.TextColor(s.random.Uniform(2, 14));
      s.con.Write(static_cast<char>(s.random.Uniform(33, 254)));
    }
  } else {
    s.con.Write(static_cast<char>(s.random.Uniform(33, 254)));
  }
}

void Swirly::Erase(SaverContext s) {
  s.con.TextColor(kBlack);
  BlankAt(s.con, Vertical(state) ? BandLeft(state) : state.X, state.Y, Vertical(state) ? 4 : 1);
}

bool SpiralClosed(const SwirlState& w) {
  return w.RightLimit < w.LeftLimit && w.TopLimit == w.BottomLimit;
}

void MoveHead(SwirlState& w) {
  const Leg& leg = kLegs.at(static_cast<std::size_t>(w.Direction - 1));
  w.X += leg.dx;
  w.Y += leg.dy;
  // The head turns once it reaches its limit or has gone beyond it, in its direction of travel.
  const int position = leg.dx != 0 ? w.X : w.Y;
  if ((leg.dx + leg.dy) * (position - w.*leg.limit) < 0) return;
  w.Direction = leg.next;
  w.*leg.limit += leg.closeBy;
}

}  // namespace tw
