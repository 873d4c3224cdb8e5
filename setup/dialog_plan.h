// A dialog as data: its title, its size and its controls in insertion order, with bounds in
// the text-mode framework's TRect terms (left, top, right, bottom, relative to the dialog's
// top-left corner with the frame included, right and bottom exclusive). Texts are CP437 and
// mark a hot key as "~X~"; a static-text line that starts with "\x03" is centred. The
// widget code turns a plan into a window; the tests read plans without a terminal.
//
// Order carries meaning: Tab walks the controls in this order, every label belongs to the
// control just before it, and the data-bearing controls (input lines, radio buttons, check
// boxes) take their values from the working copy's fields in the same order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tw::setup {

struct TRect {
  int ax, ay, bx, by;
  bool operator==(const TRect&) const = default;
};

enum class ControlKind { StaticText, Label, InputLine, RadioButtons, CheckBoxes, Button };

struct ControlPlan {
  ControlKind kind;
  TRect bounds;
  std::vector<std::string> texts;  // lines, label, items or button title
  std::size_t maxLength = 0;       // input lines
  std::uint16_t command = 0;       // buttons
  bool isDefault = false;          // buttons: Enter presses it

  bool BearsData() const {
    return kind == ControlKind::InputLine || kind == ControlKind::RadioButtons ||
           kind == ControlKind::CheckBoxes;
  }
};

struct DialogPlan {
  std::string title;
  int width = 0, height = 0;
  std::vector<ControlPlan> controls;
};

}  // namespace tw::setup
