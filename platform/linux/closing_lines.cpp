/*
 * Turns a cell buffer into text: ClosingLines first settles the last row to keep, then writes each
 * row trimmed, calling Sgr where the attribute changes.
 */
#include "platform/linux/closing_lines.h"

#include <algorithm>

#include "platform/cp437.h"

namespace tw::linux_platform {

namespace {

// Swaps bits 0 and 2 of the colour number: 1 becomes 4, 6 becomes 3.
constexpr int kSgrColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// The SGR sequence for an attribute.
std::string Sgr(std::uint8_t attr) {
  const int fg = Foreground(attr), bg = Background(attr);
  // The leading 0 clears bold and background from the run before; foreground 14 on background 1
  // gives ESC[0;1;33;44m.
  std::string s = "\x1b[0";
  if (fg >= 8) s += ";1";
  s += ";3" + std::to_string(kSgrColour[fg & 7]);
  if (bg != 0) s += ";4" + std::to_string(kSgrColour[bg]);
  return s + "m";
}

bool Blank(const Cell& cell) {
  return (cell.ch == ' ' || cell.ch == 0 || cell.ch == 0xFF) && Background(cell.attr) == 0;
}

}  // namespace

std::string ClosingLines(const CellBuffer& screen, bool colour) {
  int last = screen.cursorColumn > 1 ? screen.cursorRow : screen.cursorRow - 1;
  for (int r = kScreenRows; r > last; --r)
    for (int c = 1; c <= kScreenColumns; ++c)
      if (!Blank(screen.At(c, r))) {
        // Ends both loops: the break leaves the row, and r > last then fails.
        last = r;
        break;
      }
  last = std::clamp(last, 0, kScreenRows);
  std::string out;
  for (int r = 1; r <= last; ++r) {
    int end = kScreenColumns;
    while (end > 0 && screen.At(end, r).ch == ' ' && Background(screen.At(end, r).attr) == 0)
      --end;
    std::uint8_t attr = 0x07;
    if (colour) out += Sgr(attr);
    for (int c = 1; c <= end; ++c) {
      const Cell& cell = screen.At(c, r);
      // Bit 7 is masked off, so cells differing only there share one sequence.
      if (colour && (cell.attr & 0x7F) != attr) {
        attr = cell.attr & 0x7F;
        out += Sgr(attr);
      }
      out += cell.ch == 0xFF ? std::string(" ") : GlyphUtf8(cell.ch);
    }
    if (colour) out += "\x1b[0m";
    out += '\n';
  }
  return out;
}

}  // namespace tw::linux_platform
