// Raindrops: a drop falls by its speed each step; one that falls off the bottom starts again
// on row 2 with a new column and size.
#include "switch/savers/raindrops.h"

#include <array>

#include "platform/cp437.h"

namespace tw {

namespace {

constexpr auto kDot = cp437(".");
constexpr auto kMiddleDot = cp437("·");
constexpr auto kBar = cp437("│");
constexpr auto kHalfBlock = cp437("▌");
constexpr std::array<std::string_view, 4> kDropGlyphs = {kDot, kMiddleDot, kBar, kHalfBlock};

}  // namespace

void Raindrops::StartDrop(SaverContext s, Drop& d) {
  d.X = s.random.Uniform(1, 79);
  d.Y = 2;
  d.Size = s.random.Uniform(1, 4);
  d.Speed = d.Size;
}

void Raindrops::Init(SaverContext s) {
  s.saver.SaverObjectCount = s.random.Uniform(40, 69);
  for (int i = 1; i <= s.saver.SaverObjectCount; ++i) StartDrop(s, At(i));
}

void Raindrops::EraseObject(SaverContext s, int i) { BlankAt(s.con, At(i).X, At(i).Y, 1); }

void Raindrops::MoveObject(SaverContext s, int i) {
  Drop& d = At(i);
  d.Y += d.Speed;
  if (d.Y > 24) StartDrop(s, d);
}

void Raindrops::DrawObject(SaverContext s, int i) {
  const Drop& d = At(i);
  DrawAt(s.con, d.X, d.Y, kLightGray, kDropGlyphs.at(static_cast<std::size_t>(d.Size - 1)));
}

}  // namespace tw
