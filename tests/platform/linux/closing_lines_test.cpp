// What the terminal keeps of the screen after the program: the rows down to the cursor, so
// the next program's output begins where it began on DOS.
#include "platform/linux/closing_lines.h"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/cp437.h"

namespace tw::linux_platform {
namespace {

void Put(CellBuffer& screen, int row, std::string_view text, std::uint8_t attr = 0x07) {
  int column = 1;
  for (const unsigned char ch : text) screen.At(column++, row) = Cell{ch, attr};
}

TEST(ClosingLines, KeepEveryRowDownToTheCursorAndNoFurther) {
  constexpr auto thanks = cp437(" ■ Thank you for using Tarnwick v1.6! ");
  const struct {
    const char* name;
    int textRow;  // 0: no text
    int cursorColumn, cursorRow;
    std::string expected;
  } cases[] = {
      // ClrScr, an empty line, the line, an empty line: the cursor stands on row 4.
      {"farewell", 2, 1, 4, "\n ■ Thank you for using Tarnwick v1.6!\n\n"},
      {"cursor at the end of the text's row", 2, 39, 2, "\n ■ Thank you for using Tarnwick v1.6!\n"},
      {"text below the cursor stays", 2, 1, 1, "\n ■ Thank you for using Tarnwick v1.6!\n"},
      {"cleared screen, cursor at the top", 0, 1, 1, ""},
      {"cleared screen, cursor further down", 0, 1, 3, "\n\n"},
      {"cursor on the last row, scrolled", 24, 1, 25,
       std::string(23, '\n') + " ■ Thank you for using Tarnwick v1.6!\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CellBuffer screen;
    if (c.textRow) Put(screen, c.textRow, thanks);
    screen.cursorColumn = c.cursorColumn;
    screen.cursorRow = c.cursorRow;
    EXPECT_EQ(ClosingLines(screen, false), c.expected);
  }
}

TEST(ClosingLines, InColourEachRunGetsItsAttributeAndEachRowAReset) {
  CellBuffer screen;
  Put(screen, 1, "ab", 0x0C);     // light red on black
  Put(screen, 2, "c", 0x9F);      // blinking white on blue: the blink is left out
  screen.cursorRow = 3;
  EXPECT_EQ(ClosingLines(screen, true),
            "\x1b[0;37m\x1b[0;1;31mab\x1b[0m\n"
            "\x1b[0;37m\x1b[0;1;37;44mc\x1b[0m\n");
}

}  // namespace
}  // namespace tw::linux_platform
