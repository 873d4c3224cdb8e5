// The terminal the switch runs in: the presenter that shows the cell buffer through
// ncursesw, and the keyboard read from the terminal and decoded to PC keys.
//
// The presenter is the only code that knows terminal bytes. It sends only changed cells,
// at most about 60 times a second and always before the program rests for long or ends;
// every CP437 code goes out as its printable glyph, so no byte the program writes can act
// as a control sequence. A terminal smaller than 80 x 25 gets a plain notice instead of the
// screen (the switch keeps working); a resize redraws. Without a terminal on standard
// output it is headless: the screen lives in memory only. At the end the terminal's modes
// come back and the screen's last lines are printed, so what the program wrote last stays
// readable, as it did on DOS.
#pragma once

#include <cstdint>
#include <string>

#include "platform/cell_buffer.h"
#include "platform/key_decoder.h"
#include "platform/keyboard.h"

namespace tw::linux_platform {

class Terminal : public Keyboard {
 public:
  explicit Terminal(CellBuffer& screen) : screen_(screen) {}
  ~Terminal() override;

  // Takes over the terminal (when there is one). wakeFd is polled beside the keyboard.
  void Start(int wakeFd);
  // Gives the terminal back and prints the screen's last lines. Safe to call twice.
  void Finish();

  // Presents the screen if it changed and the last frame is old enough (or force).
  void Present(bool force = false);

  bool Headless() const { return headless_; }

  // Waits maxMs, or less when a key or a wake-up on wakeFd comes; presents the screen
  // meanwhile as its frames fall due.
  void WaitForInput(unsigned maxMs);

  bool KeyPressed() override;
  std::uint8_t ReadKey() override;

 private:
  // Polls the keyboard and wakeFd up to timeoutMs; true when either had something.
  bool ReadInput(int timeoutMs);
  void DrawAll();
  void DrawCell(int column, int row);
  void DrawTooSmall();
  void CheckResize();

  CellBuffer& screen_;
  CellBuffer shown_;
  KeyDecoder keys_;
  bool started_ = false;
  bool headless_ = true;
  bool hasKeyboard_ = false;
  bool tooSmall_ = false;
  bool altScreen_ = false;
  bool colours16_ = false;
  std::uint64_t shownVersion_ = ~0ULL;
  long long lastFrameMs_ = 0;
  long long escSinceMs_ = 0;
  long long lastKeyLookMs_ = -1;
  int wakeFd_ = -1;
  void* screenHandle_ = nullptr;  // the curses SCREEN
};

}  // namespace tw::linux_platform
