// The bugs' moves and drawing. A bug steps one cell, wraps around at the edges so its box
// stays inside the area (columns 1..78, rows 2..24), and shows its next leg frame; once in
// every three draws it may take a new direction, possibly the old one.
#include "switch/savers/bugs.h"

#include <cstdint>
#include <string>

namespace tw {

namespace {

struct BugStep {
  int dx, dy;
};
constexpr std::array<BugStep, 8> kSteps = {{
    {0, -1}, {0, 1}, {-1, 0}, {1, 0}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1},
}};

// A sprite code: the byte written and the colour it sets (-1 keeps the current colour).
struct Glyph {
  char code;
  std::uint8_t byte;
  int colour;
};
constexpr std::array<Glyph, 7> kGlyphs = {{
    {'@', 0x01, kRed},
    {'O', 'O', kBrown},
    {'/', '/', kLightGray},
    {'\\', '\\', kLightGray},
    {'|', 0xB3, kLightGray},
    {'-', 0xC4, kLightGray},
    {'_', ' ', -1},
}};

const Glyph& GlyphOf(char code) {
  for (const Glyph& g : kGlyphs)
    if (g.code == code) return g;
  return kGlyphs.back();
}

}  // namespace

void Bugs::Init(SaverContext s) {
  s.saver.SaverObjectCount = s.random.Uniform(5, 8);
  for (int i = 1; i <= s.saver.SaverObjectCount; ++i) {
    Bug& b = At(i);
    b.X = s.random.Uniform(1, 75);
    b.Y = s.random.Uniform(2, 19);
    b.Direction = s.random.Uniform(1, 8);
    b.Frame = 1;
  }
}

void Bugs::EraseObject(SaverContext s, int i) {
  // The whole box, also the cells the current frame leaves blank.
  const Bug& b = At(i);
  for (int row = b.Y; row < b.Y + 4; ++row) BlankAt(s.con, b.X, row, 4);
}

void Bugs::MoveObject(SaverContext, int i) {
  Bug& b = At(i);
  const BugStep& step = kSteps.at(static_cast<std::size_t>(b.Direction - 1));
  b.X += step.dx;
  b.Y += step.dy;
  if (b.X + 2 > 77) b.X = 1;
  if (b.X < 1) b.X = 75;
  if (b.Y + 3 > 24) b.Y = 2;
  if (b.Y < 2) b.Y = 20;
}

void Bugs::DrawObject(SaverContext s, int i) {
  Bug& b = At(i);
  const BugFrame& frame = kBugSprites.at(static_cast<std::size_t>(b.Direction - 1))
                              .at(static_cast<std::size_t>(b.Frame - 1));
  for (int r = 0; r < 4; ++r) {
    if (frame[r].empty()) continue;
    s.con.GotoXY(b.X, b.Y + r);
    // Cells of one colour go out in one write; a blank joins whatever run it is in.
    std::string run;
    for (char code : frame[r]) {
      const Glyph& g = GlyphOf(code);
      if (g.colour >= 0 && g.colour != Foreground(s.con.TextAttr())) {
        s.con.Write(run);
        run.clear();
        s.con.TextColor(g.colour);
      }
      run += static_cast<char>(g.byte);
    }
    s.con.Write(run);
  }
  b.Frame = b.Frame % 3 + 1;
  if (b.Frame == 3 && s.random.Uniform(1, 2) == 2) b.Direction = s.random.Uniform(1, 8);
}

}  // namespace tw
