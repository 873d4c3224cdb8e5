// The banner panel on the desktop: the program's title in a window of its own, behind the
// dialogs. Not modal, so the toolkit would close it on Esc as it closes any window that has
// the keyboard; on the desktop Esc is a key with nothing to cancel, and the panel stays for
// the program's life. Its close box still closes it, as an ordinary desktop window's does.
#pragma once

#include "setup/setup_window.h"

namespace tw::setup {

class BannerPanel : public SetupWindow {
 public:
  explicit BannerPanel(finalcut::FWidget* parent);

 private:
  void onKeyPress(finalcut::FKeyEvent* ev) override;
};

}  // namespace tw::setup
