// How the dialogs' text-mode layouts land on the widget toolkit, in one place.
//
// The toolkit places a child at 1-based coordinates in its parent's client area, which
// starts one cell inside the frame, so TRect(l, t, r, b) becomes position (l, t) and size
// (r - l, b - t): each control keeps its offset from the frame corner. A dialog has a title
// bar above its top frame line, so it gets one row more than its TRect. The exceptions come
// from how the toolkit draws: a button draws its shadow outside its geometry (so it is one
// cell smaller each way), and a button group keeps a one-cell margin round its buttons even
// without a border (so it starts one cell up and left and is two cells larger).
//
// Texts become the toolkit's: CP437 to Unicode, the "~X~" hot-key mark to "&X".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "setup/dialog_plan.h"

namespace tw::setup {

struct Place {
  int x, y, width, height;
  bool operator==(const Place&) const = default;
};

Place ControlPlace(TRect r);
Place ButtonPlace(TRect r);
Place ClusterPlace(TRect r);
// A static text covers only its first `lines` rows of r. The toolkit gives a click to the
// first child that covers the spot, not the topmost, so a text whose rectangle reaches over
// a control inserted after it (the notice's last text over its button, the message text
// over OK) would take that control's clicks.
Place StaticTextPlace(TRect r, int lines);
// The window of a dialog of the given size, before centring.
Place DialogPlace(int width, int height);
// Where the toolkit centres a window of that size on a desktop of `columns` x `rows` whose
// first row is `top` (the row under the menu bar).
Place Centred(Place window, int columns, int rows, int top);

// Item k of a cluster with `rows` rows: the items fill the first column top to bottom, then
// the next, each column as wide as its longest item plus the box and a gap. The position is
// in the cluster's client area.
struct ItemPlace {
  int x, y, width;
};
ItemPlace ClusterItemPlace(const std::vector<std::string>& items, std::size_t k, int rows);

// The toolkit's text for a CP437 text with "~X~" hot-key marks.
std::wstring WidgetText(const std::string& cp437Text);
// One line of a static text, centred in `width` columns when it starts with "\x03".
std::wstring StaticLine(const std::string& cp437Line, int width);

}  // namespace tw::setup
