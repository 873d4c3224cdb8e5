// Hyperspace: each star keeps its speed until it runs off the right edge, then starts again
// at the left with everything drawn anew.
#include "switch/savers/hyperspace.h"

#include <array>

#include "platform/cp437.h"

namespace tw {

namespace {

constexpr auto kDegree = cp437("°");
constexpr auto kBullet = cp437("∙");
constexpr auto kMiddleDot = cp437("·");
constexpr auto kFullStop = cp437(".");
constexpr std::array<std::string_view, 4> kStarGlyphs = {kDegree, kBullet, kMiddleDot, kFullStop};

constexpr std::array<int, 3> kShades = {kLightGray, kDarkGray, kWhite};

}  // namespace

int ShadeColour(int shade) {
  // A shade outside 1..3 falls back to light grey, the colour of shade 1.
  return shade >= 1 && shade <= 3 ? kShades[static_cast<std::size_t>(shade - 1)] : kLightGray;
}

void Hyperspace::StartStar(SaverContext s, Star& star) {
  star.X = 1;
  star.Y = s.random.Uniform(2, 24);
  star.Size = s.random.Uniform(1, 4);
  // Needs the Size just drawn. Size 4 times 5 gives speed 20: columns 1, 21, 41, 61, then 81
  // starts the star anew. The ranges overlap, so a size 1 star at speed 5 outruns a size 4 star at
  // speed 4.
  star.Speed = star.Size * s.random.Uniform(1, 5);
  star.Shade = s.random.Uniform(1, 3);
}

void Hyperspace::Init(SaverContext s) {
  s.saver.SaverObjectCount = 25;
  // Every star begins in column 1; they spread out only as their turns and speeds differ.
  for (int i = 1; i <= 25; ++i) StartStar(s, At(i));
}

void Hyperspace::EraseObject(SaverContext s, int i) { BlankAt(s.con, At(i).X, At(i).Y, 1); }

void Hyperspace::MoveObject(SaverContext s, int i) {
  Star& star = At(i);
  star.X += star.Speed;
  // Overwriting the position here leaves no trace, since Step has already blanked the old cell.
  if (star.X >= 80) StartStar(s, star);
}

void Hyperspace::DrawObject(SaverContext s, int i) {
  const Star& star = At(i);
  DrawAt(s.con, star.X, star.Y, ShadeColour(star.Shade),
         kStarGlyphs.at(static_cast<std::size_t>(star.Size - 1)));
}

}  // namespace tw
