// The terminal the switch runs in: the presenter that shows the cell buffer (see
// TerminalPresenter) and the keyboard read from the terminal and decoded to PC keys (see
// TerminalInput). This class sets them up together and shares the waits between them.
//
// The screen is presented at most about 60 times a second and always before the program
// rests for long or ends. Without a terminal on standard output it is headless: the screen
// lives in memory only. At the end the terminal's modes come back and, on a terminal, the
// screen's last lines are printed, so what the program wrote last stays readable, as it did
// on DOS.
#pragma once

#include <cstdint>

#include "platform/cell_buffer.h"
#include "platform/keyboard.h"
#include "platform/linux/terminal_input.h"
#include "platform/linux/terminal_presenter.h"

namespace tw::linux_platform {

class Terminal : public Keyboard {
 public:
  explicit Terminal(CellBuffer& screen) : screen_(screen) {}
  ~Terminal() override;

  // Takes over the terminal (when there is one). wakeFd is polled beside the keyboard.
  void Start(int wakeFd);
  // Gives the terminal back and prints the screen's last lines (not headless). Safe to call twice.
  void Finish();

  // Presents the screen if it changed and the last frame is old enough (or force).
  void Present(bool force = false);

  bool Headless() const { return headless_; }

  // Ends the waits below also when the wall watch says so.
  void WatchWall(WallWatch* watch) { input_.WatchWall(watch); }

  // Waits maxMs, or less when a key or a wake-up on wakeFd comes; presents the screen
  // meanwhile as its frames fall due. False when the time ran out with nothing come.
  bool WaitForInput(unsigned maxMs);

  bool KeyPressed() override;
  std::uint8_t ReadKey() override;

 private:
  CellBuffer& screen_;
  TerminalPresenter presenter_{screen_};
  TerminalInput input_;
  bool started_ = false;
  bool headless_ = true;
  long long lastKeyLookMs_ = -1;
};

}  // namespace tw::linux_platform
