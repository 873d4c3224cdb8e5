/*
 * Checks where text written through the console lands in the cell buffer, and with which
 * attribute. Each test gets a fresh buffer in text mode, writes, and reads cells back. Cells are
 * addressed by screen position, but GotoXY, WhereX and WhereY count from the window's corner.
 */
#include "platform/console.h"

#include <gtest/gtest.h>

#include "platform/sim/sim_clock.h"

namespace tw {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  sim::SimClock clock;
  CellBuffer screen;
  // Members are built in declaration order, so the clock and buffer must stay above this.
  Console con{screen, clock};
  void SetUp() override { con.TextMode(); }
};

TEST_F(ConsoleTest, LineEndsScrollInsideTheWindowOnly) {
  con.GotoXY(1, 1);
  con.Write("top");
  con.GotoXY(1, 25);
  con.Write("bottom");
  con.Window(1, 2, 80, 24);
  for (int i = 1; i <= 24; ++i) con.WriteLn("line " + std::to_string(i));
  EXPECT_EQ(screen.RowText(1, 1, 3), "top");
  EXPECT_EQ(screen.RowText(25, 1, 6), "bottom");
  // 23 rows hold 24 lines and the line end after the last: lines 1 and 2 scrolled away.
  EXPECT_EQ(screen.RowText(2, 1, 6), "line 3");
  EXPECT_EQ(screen.RowText(23, 1, 7), "line 24");
  EXPECT_EQ(screen.RowText(24), std::string(80, ' '));
  EXPECT_EQ(con.WhereY(), 23);  // the window's last row
}

TEST_F(ConsoleTest, WritingPastTheRightEdgeWrapsToTheNextRow) {
  con.Window(11, 5, 20, 6);
  // The window is ten columns wide, so A and B go on to row 6.
  con.Write("0123456789AB");
  EXPECT_EQ(screen.RowText(5, 11, 20), "0123456789");
  EXPECT_EQ(screen.RowText(6, 11, 12), "AB");
  EXPECT_EQ(screen.At(21, 5).ch, ' ');
}

TEST_F(ConsoleTest, ColoursBlinkAndBackground) {
  // 31 is 16 + 15: blink, which becomes attribute bit 0x80, with white.
  con.TextColor(31);
  con.TextBackground(kBlue);
  con.Write("x");
  EXPECT_EQ(screen.At(1, 1).attr, 0x80 | (kBlue << 4) | kWhite);
  con.TextColor(kLightRed);
  con.Write("y");
  EXPECT_EQ(screen.At(2, 1).attr, (kBlue << 4) | kLightRed);
  con.TextBackground(kBlack);
  // Clearing fills with the current colours, hence black behind column 3.
  con.ClrEol();
  EXPECT_EQ(screen.At(3, 1).attr, kLightRed);
}

TEST_F(ConsoleTest, ControlBytesOtherThanLineEndsAreGlyphs) {
  con.Write(std::string_view("\x01\x1b[2J\x0c", 6));
  EXPECT_EQ(screen.At(1, 1).ch, 0x01);
  EXPECT_EQ(screen.At(2, 1).ch, 0x1B);
  EXPECT_EQ(screen.At(6, 1).ch, 0x0C);
  EXPECT_EQ(con.WhereX(), 7);
}

TEST_F(ConsoleTest, GotoOutsideTheWindowIsIgnoredAndCursorShapes) {
  con.Window(1, 2, 80, 24);
  con.GotoXY(5, 3);
  con.GotoXY(81, 1);
  // The screen has a row 24, but this window has only 23.
  con.GotoXY(1, 24);
  EXPECT_EQ(con.WhereX(), 5);
  EXPECT_EQ(con.WhereY(), 3);
  // Window row 3 is screen row 2 + 3 - 1 = 4.
  EXPECT_EQ(screen.cursorRow, 4);
  CursorHidden(con);
  EXPECT_FALSE(screen.cursorShape.Visible());
  CursorNormal(con);
  EXPECT_TRUE(screen.cursorShape.Visible());
}

}  // namespace
}  // namespace tw
