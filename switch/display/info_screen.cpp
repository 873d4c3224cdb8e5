// The Alt-S information screen: port and rate, the off-hook settings, today's counters,
// today's events and the daily shut-down time, in the message area (rows 2 to 24) under a
// freshly drawn ready screen. It is modal: nothing else runs until 15 seconds have passed
// or a key is pressed, and that key is used up here.
//
// Labels are light grey and values cyan; every coloured value is followed by a return to
// light grey, so the next label and the final clear are light grey on black.
#include <cstdio>
#include <string>

#include "platform/cp437.h"
#include "switch/display/status_screen.h"

namespace tw {

namespace {

constexpr int kInfoSeconds = 15;
constexpr int kSecondColumn = 16;     // where events 6 to 10 are written
constexpr int kFirstEventRow = 13;    // window row of events 1 and 6

std::string Number(unsigned n, int width) {
  char text[16];
  std::snprintf(text, sizeof text, "%*u", width, n);
  return text;
}

std::string TwoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n % 100);
  return text;
}

void Value(Console& con, std::string_view text) {
  con.TextColor(kCyan);
  con.Write(text);
  con.TextColor(kLightGray);
}

void Label(Console& con, std::string_view text) {
  con.TextColor(kLightGray);
  con.Write(text);
}

// A labelled row with a five-wide number.
void NumberRow(Console& con, std::string_view label, unsigned n) {
  Label(con, label);
  Value(con, Number(n, 5));
  con.WriteLn();
}

void YesNoRow(Console& con, std::string_view label, bool yes) {
  Label(con, label);
  con.TextColor(kWhite);
  con.Write(cp437("√ "));
  Value(con, yes ? "YES" : "NO");
  con.WriteLn();
}

// One 15-character event entry, ended by a line end.
void EventEntry(Switch& s, int index) {
  Console& con = s.con;
  const SwitchEvent& e = s.cfg.events[static_cast<std::size_t>(index)];
  const std::string number = Number(static_cast<unsigned>(index + 1), 2);
  if (e.MarkedFor(s.now.dayOfWeek)) {
    const bool ran = s.stats.EventRanToday[static_cast<std::size_t>(index)] == 1;
    con.TextColor(ran ? kWhite : kLightGray);
    con.Write(ran ? cp437("    √ ").view() : cp437("    - ").view());
    Value(con, "#" + number + " " + TwoDigits(e.hour) + ":" + TwoDigits(e.minute));
  } else {
    Value(con, "      #" + number + std::string(cp437(" ··:··")));
  }
  con.WriteLn();
}

void EventRows(Switch& s) {
  Console& con = s.con;
  Label(con, cp437(" ■ Events For Today    > "));
  if (!s.EventsToday) {
    con.TextColor(kLightRed);
    con.Write("NONE");
    con.TextColor(kLightGray);
    con.WriteLn();
    return;
  }
  con.WriteLn();
  constexpr int half = kEventCount / 2;
  for (int i = 0; i < half; ++i) EventEntry(s, i);
  for (int i = half; i < kEventCount; ++i) {
    con.GotoXY(kSecondColumn, kFirstEventRow + i - half);
    EventEntry(s, i);
  }
}

void WriteInfo(Switch& s) {
  Console& con = s.con;
  con.WriteLn();
  NumberRow(con, cp437(" ■ Communications Port > "), static_cast<unsigned>(s.cfg.portNumber));
  NumberRow(con, cp437(" ■ Maximum Baud Rate   > "), s.cfg.baudValue);
  con.WriteLn();
  YesNoRow(con, cp437(" ■ Off Hook For Events > "), s.cfg.offHookEvents);
  YesNoRow(con, cp437(" ■ Off Hook For Local  > "), s.cfg.offHookLocal);
  con.WriteLn();
  NumberRow(con, cp437(" ■ Data Calls Today    > "), s.stats.DataCalls);
  NumberRow(con, cp437(" ■ Voice Calls Today   > "), s.stats.VoiceCalls);
  NumberRow(con, cp437(" ■ Local Logons Today  > "), s.stats.LocalLogons);
  con.WriteLn();
  EventRows(s);
  con.WriteLn();
  if (s.cfg.dailyShutdown) {
    Label(con, cp437(" ■ TWK Shutdown At     > "));
    Value(con, TwoDigits(s.cfg.shutdownHour) + ":" + TwoDigits(s.cfg.shutdownMinute));
    con.WriteLn();
  }
}

}  // namespace

void ShowInfoScreen(Switch& s) {
  Console& con = s.con;
  s.status.ReadyShown = false;
  ToggleReadyScreen(s);

  con.Window(1, 2, kScreenColumns, kScreenRows - 1);
  con.TextColor(kLightGray);
  con.TextBackground(kBlack);
  con.ClrScr();
  WriteInfo(s);

  Clock& clock = s.p.clock;
  Keyboard& keys = s.p.keyboard;
  const int target = (clock.Now().second + kInfoSeconds) % 60;
  while (clock.Now().second != target && !keys.KeyPressed()) clock.Nap();
  // One character only: an extended key leaves its scan code for the main loop, which
  // throws it away as an ordinary key.
  if (keys.KeyPressed()) keys.ReadKey();

  con.ClrScr();
  con.Window(1, 1, kScreenColumns, kScreenRows);
}

}  // namespace tw
