/*
 * Draws CP437 cells through curses, keeping in shown_ a copy of what was last drawn so that a
 * frame touches only cells that differ. Start must succeed before Present does anything, and
 * Finish ends that. The signal handler only sets gResized; the next Present does the resizing.
 * DrawAll and its helpers change the curses window in memory, and refresh in Present sends it.
 */
#include "platform/linux/terminal_presenter.h"

#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <clocale>
#include <cwchar>
#include <string>

#include "platform/cp437.h"
#include "platform/linux/frame.h"
#include "platform/linux/monotonic_ms.h"

namespace tw::linux_platform {

namespace {

std::atomic<bool> gResized{false};
void OnWinch(int) { gResized.store(true); }

// PC colour numbers to curses colours (the PC puts blue at 1, curses puts red there).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

bool TerminalPresenter::Start() {
  std::setlocale(LC_CTYPE, "");
  struct sigaction sa {};
  // Set before newterm, as ncurses installs its own SIGWINCH handler only where the default one
  // stands.
  sa.sa_handler = OnWinch;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGWINCH, &sa, nullptr);

  SCREEN* scr = newterm(nullptr, stdout, stdin);
  if (!scr) return false;
  screenHandle_ = scr;
  set_term(scr);
  cbreak();  // Ctrl-C still raises SIGINT, which ends the program through its chain
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  // The terminal's own flow control would swallow Ctrl-S and Ctrl-Q.
  termios t{};
  if (tcgetattr(STDIN_FILENO, &t) == 0) {
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
    tcsetattr(STDIN_FILENO, TCSANOW, &t);
  }
  if (has_colors()) {
    start_color();
    // Sixteen foregrounds by eight backgrounds, with pair 0 left to curses, reach pair 15 * 8 + 7
    // + 1 = 128, so COLOR_PAIRS must be larger.
    colours16_ = COLORS >= 16 && COLOR_PAIRS > 128;
    for (int fg = 0; fg < (colours16_ ? 16 : 8); ++fg)
      for (int bg = 0; bg < 8; ++bg) {
        const short cfg = static_cast<short>(kCursesColour[fg & 7] + (fg >= 8 ? 8 : 0));
        init_pair(static_cast<short>(fg * 8 + bg + 1), cfg, kCursesColour[bg]);
      }
  }
  DrawAll();
  return true;
}

void TerminalPresenter::Finish() {
  if (!screenHandle_) return;
  Present(true);
  curs_set(1);
  endwin();
  delscreen(static_cast<SCREEN*>(screenHandle_));
  screenHandle_ = nullptr;
}

void TerminalPresenter::DrawCell(int column, int row) {
  const Cell& cell = screen_.At(column, row);
  const int fg = Foreground(cell.attr), bg = Background(cell.attr);
  attr_t a = A_NORMAL;
  short pair = 0;
  if (has_colors()) {
    // Must match the numbering in Start. Light red (12) on blue (1) is pair 12 * 8 + 1 + 1 = 98
    // with sixteen colours; with eight it is 4 * 8 + 1 + 1 = 34, and bold stands for the
    // brightness.
    pair = static_cast<short>((colours16_ ? fg : (fg & 7)) * 8 + bg + 1);
    if (!colours16_ && fg >= 8) a |= A_BOLD;
  } else {
    if (fg >= 8) a |= A_BOLD;
    if (bg != 0) a |= A_REVERSE;
  }
  if (Blinks(cell.attr)) a |= A_BLINK;
  wchar_t wch[2] = {static_cast<wchar_t>(kCp437ToUnicode[cell.ch]), 0};
  if (cell.ch == 0xFF) wch[0] = L' ';  // the non-breaking space is a blank on the screen
  cchar_t cc;
  setcchar(&cc, wch, a, pair, nullptr);
  // Cells count from 1 and curses from 0, row first.
  mvadd_wch(row - 1, column - 1, &cc);
  shown_.At(column, row) = cell;
}

void TerminalPresenter::DrawTooSmall() {
  erase();
  const std::string msg = "Tarnwick needs a terminal of 80 x 25; this one is " +
                          std::to_string(COLS) + " x " + std::to_string(LINES) + ".";
  mvaddnstr(0, 0, msg.c_str(), COLS);
  mvaddnstr(1, 0, "It keeps answering calls. Enlarge the window to see the screen.", COLS);
  curs_set(0);
}

void TerminalPresenter::DrawAll() {
  tooSmall_ = COLS < kScreenColumns || LINES < kScreenRows;
  if (tooSmall_) {
    DrawTooSmall();
  } else {
    for (int r = 1; r <= kScreenRows; ++r)
      for (int c = 1; c <= kScreenColumns; ++c) DrawCell(c, r);
  }
  // Makes Behind true, so the next Present places the cursor and calls refresh even when the
  // program wrote nothing since.
  shownVersion_ = ~0ULL;
}

void TerminalPresenter::CheckResize() {
  // Cleared before the size is read: a resize that comes during the redraw sets it again for the
  // next pass.
  if (!gResized.exchange(false)) return;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  clear();
  DrawAll();
}

[[gnu::hot]] void TerminalPresenter::Present(bool force) {
  if (!screenHandle_) return;
  CheckResize();
  // Nothing changed: nothing to send, forced or not (a resize redrew above).
  if (screen_.version == shownVersion_) return;
  const long long now = MonotonicMs();
  // Leaves shownVersion_ alone, so the change stays due.
  if (!force && now - lastFrameMs_ < kFrameMs) return;
  lastFrameMs_ = now;
  shownVersion_ = screen_.version;
  if (tooSmall_) {
    refresh();
    return;
  }
  for (int r = 1; r <= kScreenRows; ++r)
    for (int c = 1; c <= kScreenColumns; ++c)
      if (!(screen_.At(c, r) == shown_.At(c, r))) DrawCell(c, r);
  const bool visible = screen_.cursorShape.Visible();
  curs_set(visible ? 1 : 0);
  // Comes after the cells, since each DrawCell moves the curses cursor.
  move(screen_.cursorRow - 1, screen_.cursorColumn - 1);
  refresh();
}

}  // namespace tw::linux_platform
