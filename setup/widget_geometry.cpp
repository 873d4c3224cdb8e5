/*
 * Computes where controls, windows and cluster items go, and turns CP437 texts into wide strings
 * for the toolkit. ControlPlace does the basic conversion of a rectangle, which the button,
 * cluster and static text versions then adjust. Nothing is stored between calls.
 */
#include "setup/widget_geometry.h"

#include <algorithm>

#include "platform/cp437.h"

namespace tw::setup {

Place ControlPlace(TRect r) { return {r.ax, r.ay, r.bx - r.ax, r.by - r.ay}; }

Place ButtonPlace(TRect r) {
  const Place p = ControlPlace(r);
  return {p.x, p.y, p.width - 1, p.height - 1};
}

// TRect(3, 2, 13, 4) is 10 x 2 at (3, 2) as a control and 12 x 4 at (2, 1) here.
Place ClusterPlace(TRect r) {
  const Place p = ControlPlace(r);
  return {p.x - 1, p.y - 1, p.width + 2, p.height + 2};
}

Place StaticTextPlace(TRect r, int lines) {
  Place p = ControlPlace(r);
  // A text of no lines still gets one row. std::clamp needs its bounds in order, so r must be at
  // least one row high.
  p.height = std::clamp(lines, 1, p.height);
  return p;
}

Place DialogPlace(int width, int height) { return {1, 1, width, height + 1}; }

// Width 40 on 80 columns starts at column 21; a window larger than the desktop starts at column 1
// and row `top`.
Place Centred(Place window, int columns, int rows, int top) {
  window.x = 1 + std::max(0, (columns - window.width) / 2);
  window.y = top + std::max(0, (rows - window.height) / 2);
  return window;
}

namespace {

// Display width of an item: what shows once the hot-key marks are gone.
int ShownLength(const std::string& text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char c) { return c != '~'; }));
}

constexpr int kBoxWidth = 4;  // "( ) " or "[ ] " in front of the text
constexpr int kColumnGap = 2;

}  // namespace

// With two rows and the items "One", "Three", "Two", item 2 opens the second column at x = 1 + 5 +
// 4 + 2 = 12, y = 1. k must be a valid index.
ItemPlace ClusterItemPlace(const std::vector<std::string>& items, std::size_t k, int rows) {
  rows = std::max(rows, 1);
  const auto column = k / static_cast<std::size_t>(rows);
  int x = 1;
  for (std::size_t c = 0; c < column; ++c) {
    int widest = 0;
    for (std::size_t i = c * rows; i < std::min(items.size(), (c + 1) * rows); ++i)
      widest = std::max(widest, ShownLength(items[i]));
    x += widest + kBoxWidth + kColumnGap;
  }
  return {x, 1 + static_cast<int>(k % static_cast<std::size_t>(rows)),
          ShownLength(items[k]) + kBoxWidth};
}

std::wstring WidgetText(const std::string& cp437Text) {
  std::wstring out;
  bool inMark = false;
  for (const char ch : cp437Text) {
    if (ch == '~') {
      if (!inMark) out += L'&';
      inMark = !inMark;
      continue;
    }
    // Bytes from 0x80 up would be negative indexes where char is signed.
    const auto code = static_cast<unsigned char>(ch);
    out += static_cast<wchar_t>(kCp437ToUnicode[code]);
  }
  return out;
}

std::wstring StaticLine(const std::string& cp437Line, int width) {
  if (cp437Line.empty() || cp437Line[0] != '\x03') return WidgetText(cp437Line);
  std::wstring text = WidgetText(cp437Line.substr(1));
  // A text of 6 in width 20 gets 7 blanks; one wider than `width` gets none and is not cut.
  const int pad = std::max(0, (width - static_cast<int>(text.size())) / 2);
  return std::wstring(static_cast<std::size_t>(pad), L' ') + text;
}

}  // namespace tw::setup
