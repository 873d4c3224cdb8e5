// How long the main loop rests after a pass on the real machine. The loop asks for the rest
// it needs: the floor while a saver moves, up to the next whole second while the screen is
// still. A pass that only moved the cursor (the Random Cursor saver) rests at least one
// frame: the presenter shows one cursor position a frame, so passes in between would move it
// where nobody sees it.
#pragma once

#include "platform/cell_buffer.h"
#include "platform/linux/frame.h"

namespace tw::linux_platform {

// The rest after a pass that only moved the cursor: the presenter's frame.
inline constexpr unsigned kCursorRestMs = static_cast<unsigned>(kFrameMs);

class PassRest {
 public:
  // The rest after a pass that left the screen as it is now, given the rest the loop asks.
  unsigned After(const CellBuffer& screen, unsigned askedMs);

 private:
  CellBuffer seen_;
};

}  // namespace tw::linux_platform
