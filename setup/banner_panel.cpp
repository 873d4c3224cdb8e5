#include "setup/banner_panel.h"

#include "setup/dialog_layouts.h"

namespace tw::setup {

BannerPanel::BannerPanel(finalcut::FWidget* parent) : SetupWindow(BannerPanelSpec(), parent) {}

void BannerPanel::onKeyPress(finalcut::FKeyEvent* ev) {
  if (finalcut::isEscapeKey(ev->key())) {
    ev->accept();  // taken, so it neither closes the panel nor goes on to anything else
    return;
  }
  SetupWindow::onKeyPress(ev);
}

}  // namespace tw::setup
