#include "switch/core/messages.h"

#include "platform/console.h"

namespace tw {

void OpenMessageArea(Switch& s) {
  s.con.Window(1, 2, kScreenColumns, kScreenRows - 1);
  s.con.ClrScr();
}

void CloseMessageArea(Switch& s) {
  s.con.Window(1, 2, kScreenColumns, kScreenRows - 1);
  s.con.ClrScr();
  s.con.Window(1, 1, kScreenColumns, kScreenRows);
}

void ShowAtRow(Switch& s, int row, std::string_view text, int colour) {
  s.con.GotoXY(1, row - 1);
  s.con.TextColor(colour);
  s.con.Write(text);
}

void ShowDone(Switch& s, int row, std::string_view text) { ShowAtRow(s, row, text, kLightGray); }

void ShowOverRow(Switch& s, int row, std::string_view text, int colour) {
  ShowAtRow(s, row, text, colour);
  s.con.ClrEol();
}

std::string Right2(int n) {
  std::string t = std::to_string(n);
  return t.size() < 2 ? " " + t : t;
}

}  // namespace tw
