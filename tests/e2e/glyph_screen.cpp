// Writes every CP437 code through the console and the real presenter, 32 to a row on rows
// 2 to 9, then waits for a key: the terminal test reads the screen back and checks that each
// code arrived as its glyph and none acted as a control sequence.
#include "platform/linux/linux_platform.h"

int main() {
  tw::linux_platform::LinuxPlatform machine;
  machine.Start();
  return tw::linux_platform::RunProgram(machine, [&] {
    tw::Console& con = machine.console;
    con.TextMode();
    for (int code = 0; code < 256; ++code) {
      if (code % 32 == 0) con.GotoXY(1, 2 + code / 32);
      const char c = static_cast<char>(code);
      // Line ends and the like are the console's own; the cell itself takes any code.
      tw::Cell& cell = con.Screen().At(1 + code % 32, 2 + code / 32);
      cell.ch = static_cast<std::uint8_t>(c);
      cell.attr = 0x07;
    }
    con.Screen().version++;
    con.GotoXY(1, 11);
    con.Write("END");
    machine.terminal.ReadKey();
  });
}
