/*
 * Draws text into a shared cell buffer through a window, a cursor and a current colour attribute.
 * Write passes each byte to Put, which stores a glyph or moves the cursor, and LineFeed scrolls
 * inside the window when the cursor is on its bottom row. The cursor is kept in absolute screen
 * coordinates, and calls that change cells or cursor raise the buffer's version.
 */
#include "platform/console.h"

namespace tw {

void Console::TextMode() {
  // Edges and attribute are set first because ClrScr blanks by them.
  left_ = 1;
  top_ = 1;
  right_ = kScreenColumns;
  bottom_ = kScreenRows;
  attr_ = 0x07;
  ClrScr();
  CursorNormal(*this);
}

void Console::Window(int left, int top, int right, int bottom) {
  // A bad rectangle is ignored whole: the old window and cursor stay.
  if (left < 1 || top < 1 || right > kScreenColumns || bottom > kScreenRows || left > right ||
      top > bottom)
    return;
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  GotoXY(1, 1);
}

[[gnu::hot]] void Console::GotoXY(int column, int row) {
  const int x = left_ + column - 1, y = top_ + row - 1;
  if (column < 1 || row < 1 || x > right_ || y > bottom_) return;
  screen_.cursorColumn = x;
  screen_.cursorRow = y;
  Touch();
}

[[gnu::hot]] void Console::TextColor(int colour) {
  const int blink = colour >= kBlinkFlag ? 0x80 : 0;
  // With attribute 0x07, colour 31 gives 0x8F: foreground 15 plus the blink bit, background bits
  // kept.
  attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (colour & 0x0F) | blink);
}

[[gnu::hot]] void Console::TextBackground(int colour) {
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((colour & 0x07) << 4));
}

void Console::LineFeed() {
  if (screen_.cursorRow < bottom_) {
    ++screen_.cursorRow;
    return;
  }
  // Scroll the window up by one row; the new bottom row takes the current attribute.
  for (int r = top_; r < bottom_; ++r)
    for (int c = left_; c <= right_; ++c) screen_.At(c, r) = screen_.At(c, r + 1);
  for (int c = left_; c <= right_; ++c) screen_.At(c, bottom_) = Cell{' ', attr_};
}

void Console::Put(std::uint8_t ch) {
  switch (ch) {
    case '\r':
      screen_.cursorColumn = left_;
      return;
    case '\n':
      LineFeed();
      return;
    case '\b':
      if (screen_.cursorColumn > left_) --screen_.cursorColumn;
      return;
    case '\a':
      return;  // the bell is not a screen matter
    default:
      break;
  }
  screen_.At(screen_.cursorColumn, screen_.cursorRow) = Cell{ch, attr_};
  // The wrap happens at once, so a glyph in the bottom right corner already scrolls the window.
  if (++screen_.cursorColumn > right_) {
    screen_.cursorColumn = left_;
    LineFeed();
  }
}

[[gnu::hot]] void Console::Write(std::string_view text) {
  // Empty text neither raises the version nor charges the clock.
  if (text.empty()) return;
  for (unsigned char ch : text) Put(ch);
  Touch();
  clock_.ChargeOutput(static_cast<unsigned>(text.size()));
}

[[gnu::hot]] void Console::WriteLn(std::string_view text) {
  Write(text);
  Write("\r\n");
}

void Console::ClrScr() {
  for (int r = top_; r <= bottom_; ++r)
    for (int c = left_; c <= right_; ++c) screen_.At(c, r) = Cell{' ', attr_};
  screen_.cursorColumn = left_;
  screen_.cursorRow = top_;
  Touch();
}

void Console::ClrEol() {
  for (int c = screen_.cursorColumn; c <= right_; ++c)
    screen_.At(c, screen_.cursorRow) = Cell{' ', attr_};
  Touch();
}

void Console::SetCursorShape(std::uint8_t start, std::uint8_t end) {
  screen_.cursorShape = CursorShape{start, end};
  Touch();
}

}  // namespace tw
