// The ready screen and the two clocks.
//
// The ready screen is the status line on row 1 and the key line on row 25, drawn over the
// screen saver and taken away again every 30 seconds. The main loop drives all of it from
// targets kept in StatusState: it calls ToggleReadyScreen when the clock's second equals
// ReadyToggleSecond, UpdateBottomClock when the minute equals ClockMinute while the ready
// screen is shown, and StepWalkingClock when the second equals ClockSecond. Each call sets
// its own next target, so a pass held up past a target simply fires a minute later.
#include "switch/display/status_screen.h"

#include <cstdio>
#include <string>

#include "platform/cp437.h"

namespace tw {

namespace {

constexpr int kStatusLineLength = 78;  // columns 79 and 80 are left as they are
constexpr int kKeyLineClockColumn = 69;
constexpr int kClockTextLength = 7;          // "[HH:MM]"
constexpr int kWalkingClockLastColumn = 71;  // the 7-character clock ends at column 77

std::string ClockText(const DateTime& t) {
  char text[16];
  std::snprintf(text, sizeof text, "[%02d:%02d]", t.hour % 100, t.minute % 100);
  return text;
}

// While the line is lost the status line says so, on red, in place of "Ready".
std::string StatusLine(const Switch& s) {
  const char port = static_cast<char>('0' + s.cfg.portNumber % 10);
  std::string line;
  if (s.lineLife.lost) {
    line = std::string(cp437(" TARNWICK v1.6  Line Lost On Com")) + port + " At " +
           s.lineLife.lostAt + std::string(cp437(" ■ Reopening... ■ "));
  } else {
    char rate[16];
    std::snprintf(rate, sizeof rate, "%5u", s.cfg.baudValue);
    line = std::string(cp437(" TARNWICK v1.6  Ready On Com")) + port + " At " + rate +
           std::string(cp437("bps ■ "));
  }
  line.resize(kStatusLineLength, ' ');
  return line;
}

// The key line, white on black from column 1 of row 25, naming the mute state in force.
void DrawKeyLine(Switch& s) {
  Console& con = s.con;
  con.GotoXY(1, kScreenRows);
  con.Write(cp437("  ■ ALT·B Drop To BBS ■"));
  con.Write(s.MuteMode ? cp437(" ALT·M Mute Mode [On ] ■") : cp437(" ALT·M Mute Mode [Off] ■"));
  con.Write(cp437(" ALT·X Quit To DOS ■ "));
  con.Write(ClockText(s.p.clock.Now()));
}

// The key line is shorter than the row, so a walking clock standing beyond column 68 would
// keep its last characters next to it: blank the clock's own cells first.
void EraseWalkingClock(Switch& s) {
  if (!s.cfg.showClock) return;
  s.con.GotoXY(s.status.ClockColumn, kScreenRows);
  s.con.Write(std::string(kClockTextLength, ' '));
}

void WriteStatusLine(Switch& s) {
  Console& con = s.con;
  con.TextColor(kWhite);
  con.TextBackground(s.lineLife.lost ? kRed : kBlue);
  con.GotoXY(1, 1);
  con.Write(StatusLine(s));
}

void ShowReadyScreen(Switch& s) {
  Console& con = s.con;
  con.WriteLn();
  WriteStatusLine(s);
  con.TextBackground(kBlack);
  EraseWalkingClock(s);
  DrawKeyLine(s);
  s.status.ReadyShown = true;
}

void HideReadyScreen(Switch& s) {
  Console& con = s.con;
  con.GotoXY(1, 1);
  con.TextBackground(kBlack);
  con.ClrEol();
  con.GotoXY(1, kScreenRows);
  con.ClrEol();
  s.status.ReadyShown = false;
  if (s.cfg.showClock) StepWalkingClock(s);
}

}  // namespace

[[gnu::hot]] void ToggleReadyScreen(Switch& s) {
  s.con.Window(1, 1, kScreenColumns, kScreenRows);
  s.status.ReadyToggleSecond = (s.p.clock.Now().second + 30) % 60;
  if (s.status.ReadyShown)
    HideReadyScreen(s);
  else
    ShowReadyScreen(s);
}

void RedrawKeyLine(Switch& s) {
  if (!s.status.ReadyShown) return;
  s.con.TextColor(kWhite);
  s.con.TextBackground(kBlack);
  DrawKeyLine(s);
}

void ShowLineState(Switch& s) {
  if (!s.status.ReadyShown) return;
  // Drawn in the middle of whatever the pass was doing: the window, the cursor and the
  // colours are put back as they were.
  Console& con = s.con;
  const int left = con.WindowLeft(), top = con.WindowTop(), right = con.WindowRight(),
            bottom = con.WindowBottom();
  const int column = con.Screen().cursorColumn, row = con.Screen().cursorRow;
  const std::uint8_t attr = con.TextAttr();
  con.Window(1, 1, kScreenColumns, kScreenRows);
  WriteStatusLine(s);
  con.Window(left, top, right, bottom);
  con.GotoXY(column - left + 1, row - top + 1);
  con.SetTextAttr(attr);
}

void UpdateBottomClock(Switch& s) {
  const DateTime t = s.p.clock.Now();
  s.status.ClockMinute = (t.minute + 1) % 60;
  s.con.GotoXY(kKeyLineClockColumn, kScreenRows);
  s.con.TextColor(kWhite);
  s.con.Write(ClockText(t));
}

void StepWalkingClock(Switch& s) {
  if (s.status.ReadyShown) return;
  s.status.ClockSecond = (s.p.clock.Now().second + 1) % 60;
  if (++s.status.ClockColumn > kWalkingClockLastColumn) s.status.ClockColumn = 1;
  s.con.GotoXY(1, kScreenRows);
  s.con.ClrEol();
  s.con.GotoXY(s.status.ClockColumn, kScreenRows);
  const DateTime t = s.p.clock.Now();
  s.con.TextColor(kWhite);
  s.con.Write(ClockText(t));
  s.con.TextColor(kLightGray);
}

}  // namespace tw
