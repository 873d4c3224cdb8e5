/*
 * Draws in the band between the screen's first and last rows: callers open it, write by screen
 * row, then close it to get the whole screen back.
 */
#include "switch/core/messages.h"

namespace tw {

[[gnu::hot]] void OpenMessageArea(Console& con) {
  con.Window(1, 2, kScreenColumns, kScreenRows - 1);
  con.ClrScr();
}

void CloseMessageArea(Console& con) {
  con.Window(1, 2, kScreenColumns, kScreenRows - 1);
  con.ClrScr();
  con.Window(1, 1, kScreenColumns, kScreenRows);
}

[[gnu::hot]] void ShowAtRow(Console& con, int row, std::string_view text, int colour) {
  // GotoXY counts from the window's top, which is screen row 2, so row 2 becomes 1.
  con.GotoXY(1, row - 1);
  con.TextColor(colour);
  con.Write(text);
}

[[gnu::hot]] void ShowDone(Console& con, int row, std::string_view text) {
  ShowAtRow(con, row, text, kLightGray);
}

void ShowOverRow(Console& con, int row, std::string_view text, int colour) {
  ShowAtRow(con, row, text, colour);
  con.ClrEol();
}

std::string Right2(int n) {
  std::string t = std::to_string(n);
  return t.size() < 2 ? " " + t : t;
}

}  // namespace tw
