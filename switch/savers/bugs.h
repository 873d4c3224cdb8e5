// "Bugs": five to eight insects crawl over the area in eight directions, move their legs
// through three frames, wrap around at the edges and now and then turn. Each bug lives in a
// 4-by-4 box whose top left corner is (X, Y); its sprite for the direction and frame says
// which cells of the box are written.
#pragma once

#include <array>
#include <string_view>

#include "switch/savers/saver_animation.h"

namespace tw {

enum BugDirection : int {
  kBugUp = 1, kBugDown, kBugLeft, kBugRight, kBugUpLeft, kBugUpRight, kBugDownLeft, kBugDownRight,
};

struct Bug {
  int X = 1;          // left edge of the box, 1..75
  int Y = 2;          // top edge of the box, 2..21
  int Direction = 1;  // BugDirection
  int Frame = 1;      // 1..3, the frame the next draw shows
};

// One frame of a bug: four rows of the box from the top, each in the sprite code below, read
// left to right from column X. An empty row is not written at all.
//   @ the head (code 1, red)   O the body (brown)   / \ legs and feelers
//   | vertical line (0xB3)     - horizontal line (0xC4)   _ a blank that is written
// Legs and lines are light grey; a blank keeps whatever colour is current.
using BugFrame = std::array<std::string_view, 4>;
extern const std::array<std::array<BugFrame, 3>, 8> kBugSprites;  // [direction - 1][frame - 1]

class Bugs : public ObjectTableSaver<Bug, 100> {
 public:
  void Init(SaverContext s) override;
  void EraseObject(SaverContext s, int i) override;
  void MoveObject(SaverContext s, int i) override;
  void DrawObject(SaverContext s, int i) override;
};

}  // namespace tw
