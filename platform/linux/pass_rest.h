// How long the main loop rests after a pass on the real machine. A pass that changed a cell
// of the screen rests the floor the loop asks for, so every animation keeps its pace. A pass
// that only moved the cursor (the Random Cursor saver) rests one frame: the presenter shows
// one cursor position a frame, so passes in between would move it where nobody sees it.
// Once several passes in a row have left the screen exactly as it was (the Default saver),
// the rest grows to kQuietRestMs: until input comes, which ends any rest at once, only the
// clock can give a pass work, and every clock-driven step counts whole seconds. The first
// change goes back to the shorter rests.
#pragma once

#include "platform/cell_buffer.h"

namespace tw::linux_platform {

// Passes in a row without a change before the rest grows.
inline constexpr int kQuietPasses = 8;
// The rest of a quiet screen.
inline constexpr unsigned kQuietRestMs = 50;
// The rest after a pass that only moved the cursor: the presenter's frame.
inline constexpr unsigned kCursorRestMs = 16;

class PassRest {
 public:
  // The rest after a pass that left the screen as it is now, given the loop's floor.
  unsigned After(const CellBuffer& screen, unsigned floorMs);

 private:
  CellBuffer seen_;
  int quietPasses_ = 0;
};

}  // namespace tw::linux_platform
