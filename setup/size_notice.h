// The notice that stands in for the screen while the terminal is smaller than the 80 x 25
// that the menu bar, the status line and the dialogs are laid out for: drawn into a smaller
// terminal they wrap into garbage. A window on top of all others, as large as the terminal,
// that says so plainly, as the switch does; a resize to 80 x 25 or more hides it and the
// screen is drawn again. The program goes on underneath: keys still reach it.
#pragma once

#include <final/final.h>

namespace tw::setup {

class SizeNotice : public finalcut::FWindow {
 public:
  explicit SizeNotice(finalcut::FWidget* parent);

  // Shows the notice over everything when the terminal is too small, else hides it; true
  // when it is shown.
  bool Check();

 private:
  void draw() override;
};

}  // namespace tw::setup
