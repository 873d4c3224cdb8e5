// A CRT-style text console over the cell buffer: a text window, a cursor inside it,
// foreground and background colours with blink, writing with line ends that scroll inside
// the window, clearing, and the cursor shape. Coordinates passed to GotoXY and returned by
// WhereX/WhereY are relative to the window, counting from 1, as on the PC console.
//
// Characters are CP437 bytes. Carriage return, line feed, backspace and bell act as the
// video BIOS teletype acts on them; every other byte, controls included, is a glyph.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/cell_buffer.h"
#include "platform/clock.h"

namespace tw {

// Colours of the text console.
enum Colour : int {
  kBlack = 0, kBlue = 1, kGreen = 2, kCyan = 3, kRed = 4, kMagenta = 5, kBrown = 6,
  kLightGray = 7, kDarkGray = 8, kLightBlue = 9, kLightGreen = 10, kLightCyan = 11,
  kLightRed = 12, kLightMagenta = 13, kYellow = 14, kWhite = 15,
  kBlinkFlag = 16,  // a foreground of 16 or more blinks: 31 is blinking white
};

class Console {
 public:
  Console(CellBuffer& screen, Clock& clock) : screen_(screen), clock_(clock) {}

  // Text mode 3: whole-screen window, light grey on black, screen cleared, cursor normal.
  void TextMode();

  void Window(int left, int top, int right, int bottom);  // absolute, 1-based, inclusive
  void GotoXY(int column, int row);                       // window-relative; ignored outside
  int WhereX() const { return screen_.cursorColumn - left_ + 1; }
  int WhereY() const { return screen_.cursorRow - top_ + 1; }

  void TextColor(int colour);      // 0..15, 16 and above blink
  void TextBackground(int colour); // 0..7
  std::uint8_t TextAttr() const { return attr_; }
  void SetTextAttr(std::uint8_t attr) { attr_ = attr; }

  void Write(std::string_view cp437);
  void Write(char c) { Write(std::string_view(&c, 1)); }
  void WriteLn(std::string_view cp437 = {});
  void ClrScr();  // the window, in the current attribute; cursor to (1, 1)
  void ClrEol();  // from the cursor to the window's right edge

  void SetCursorShape(std::uint8_t start, std::uint8_t end);

  CellBuffer& Screen() { return screen_; }
  const CellBuffer& Screen() const { return screen_; }

  int WindowLeft() const { return left_; }
  int WindowTop() const { return top_; }
  int WindowRight() const { return right_; }
  int WindowBottom() const { return bottom_; }

 private:
  void Put(std::uint8_t ch);
  void LineFeed();
  void Touch() { ++screen_.version; }

  CellBuffer& screen_;
  Clock& clock_;
  int left_ = 1, top_ = 1, right_ = kScreenColumns, bottom_ = kScreenRows;
  std::uint8_t attr_ = 0x07;
};

// CursorNormal and CursorHidden as the switch sets them through the video BIOS.
inline void CursorNormal(Console& c) { c.SetCursorShape(6, 7); }
inline void CursorHidden(Console& c) { c.SetCursorShape(14, 0); }

}  // namespace tw
