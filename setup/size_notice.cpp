#include "setup/size_notice.h"

#include <string>

namespace tw::setup {

namespace {

constexpr std::size_t kColumns = 80;
constexpr std::size_t kRows = 25;

}  // namespace

SizeNotice::SizeNotice(finalcut::FWidget* parent) : finalcut::FWindow(parent) {
  setAlwaysOnTop();
  unsetShadow();
  hide();
}

bool SizeNotice::Check() {
  const std::size_t width = getDesktopWidth();
  const std::size_t height = getDesktopHeight();
  const bool tooSmall = width < kColumns || height < kRows;
  if (!tooSmall) {
    if (isShown()) hide();
    return false;
  }
  // From the row under the menu bar (hidden meanwhile, its row left blank) down past the
  // status line.
  setGeometry(finalcut::FPoint{1, 1}, finalcut::FSize{width, height}, false);
  show();
  raiseWindow();
  redraw();
  return true;
}

void SizeNotice::draw() {
  const auto& theme = getColorTheme();
  setColor(theme->term_fg, theme->term_bg);
  clearArea();
  // Short lines, so that even a narrow window shows them whole.
  const std::string lines[] = {
      "Tarnwick Setup needs 80 x 25;",
      "this window is " + std::to_string(getDesktopWidth()) + " x " +
          std::to_string(getDesktopHeight()) + ".",
      "Enlarge it to see the screen.",
  };
  int row = 1;
  for (const auto& line : lines) {
    print() << finalcut::FPoint{1, row++}
            << finalcut::FString{line.substr(0, getWidth())};
  }
}

}  // namespace tw::setup
