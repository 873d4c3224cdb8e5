// The presenter: shows the cell buffer on the terminal through ncursesw. It is the only
// code that writes terminal bytes. It sends only changed cells, at most one frame every
// kFrameMs unless forced; every CP437 code goes out as its printable glyph, so no byte the
// program writes can act as a control sequence. A terminal smaller than 80 x 25 gets a
// plain notice instead of the screen; a resize redraws.
#pragma once

#include <cstdint>

#include "platform/cell_buffer.h"

namespace tw::linux_platform {

class TerminalPresenter {
 public:
  explicit TerminalPresenter(const CellBuffer& screen) : screen_(screen) {}

  // Takes the terminal on standard output and draws the whole screen. False when curses
  // cannot drive it; the program then runs headless.
  bool Start();
  // Shows the last frame and gives the terminal's screen back. Safe when not started.
  void Finish();

  bool Active() const { return screenHandle_ != nullptr; }

  // Presents the screen if it changed and the last frame is old enough (or force).
  void Present(bool force = false);

  // The screen changed since the last frame it showed.
  bool Behind() const { return screen_.version != shownVersion_; }
  // When the last frame went out, in MonotonicMs.
  long long LastFrameMs() const { return lastFrameMs_; }

 private:
  void DrawAll();
  void DrawCell(int column, int row);
  void DrawTooSmall();
  void CheckResize();

  const CellBuffer& screen_;
  CellBuffer shown_;
  bool tooSmall_ = false;
  bool colours16_ = false;
  std::uint64_t shownVersion_ = ~0ULL;
  long long lastFrameMs_ = 0;
  void* screenHandle_ = nullptr;  // the curses SCREEN
};

}  // namespace tw::linux_platform
