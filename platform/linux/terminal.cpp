#include "platform/linux/terminal.h"

#ifndef _XOPEN_SOURCE_EXTENDED
#define _XOPEN_SOURCE_EXTENDED 1
#endif
#include <ncursesw/curses.h>
#include <ncursesw/term.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <cwchar>
#include <string>

#include "platform/cp437.h"
#include "platform/linux/closing_lines.h"
#include "platform/linux/frame.h"
#include "platform/linux/signals.h"

namespace tw::linux_platform {

namespace {

std::atomic<bool> gResized{false};
void OnWinch(int) { gResized.store(true); }

termios gSavedInput{};
bool gInputSaved = false;

long long MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000LL + ts.tv_nsec / 1000000;
}

// PC colour numbers to curses colours (the PC puts blue at 1, curses puts red there).
constexpr short kCursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN, COLOR_CYAN,
                                    COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

}  // namespace

Terminal::~Terminal() { Finish(); }

void Terminal::Start(int wakeFd) {
  wakeFd_ = wakeFd;
  started_ = true;
  hasKeyboard_ = ::isatty(STDIN_FILENO) != 0;
  headless_ = ::isatty(STDOUT_FILENO) == 0;
  if (hasKeyboard_ && tcgetattr(STDIN_FILENO, &gSavedInput) == 0) gInputSaved = true;
  if (headless_) {
    if (hasKeyboard_ && gInputSaved) {
      termios t = gSavedInput;
      t.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
      t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | IXON);
      t.c_cc[VMIN] = 0;
      t.c_cc[VTIME] = 0;
      tcsetattr(STDIN_FILENO, TCSANOW, &t);
    }
    return;
  }
  std::setlocale(LC_CTYPE, "");
  struct sigaction sa {};
  sa.sa_handler = OnWinch;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGWINCH, &sa, nullptr);

  SCREEN* scr = newterm(nullptr, stdout, stdin);
  if (!scr) {
    headless_ = true;
    return;
  }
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
  const char* smcup = tigetstr(const_cast<char*>("smcup"));
  altScreen_ = smcup != nullptr && smcup != reinterpret_cast<char*>(-1);
  if (has_colors()) {
    start_color();
    colours16_ = COLORS >= 16 && COLOR_PAIRS > 128;
    for (int fg = 0; fg < (colours16_ ? 16 : 8); ++fg)
      for (int bg = 0; bg < 8; ++bg) {
        const short cfg = static_cast<short>(kCursesColour[fg & 7] + (fg >= 8 ? 8 : 0));
        init_pair(static_cast<short>(fg * 8 + bg + 1), cfg, kCursesColour[bg]);
      }
  }
  DrawAll();
}

void Terminal::DrawCell(int column, int row) {
  const Cell& cell = screen_.At(column, row);
  const int fg = Foreground(cell.attr), bg = Background(cell.attr);
  attr_t a = A_NORMAL;
  short pair = 0;
  if (has_colors()) {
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
  mvadd_wch(row - 1, column - 1, &cc);
  shown_.At(column, row) = cell;
}

void Terminal::DrawTooSmall() {
  erase();
  const std::string msg = "Tarnwick needs a terminal of 80 x 25; this one is " +
                          std::to_string(COLS) + " x " + std::to_string(LINES) + ".";
  mvaddnstr(0, 0, msg.c_str(), COLS);
  mvaddnstr(1, 0, "It keeps answering calls. Enlarge the window to see the screen.", COLS);
  curs_set(0);
}

void Terminal::DrawAll() {
  tooSmall_ = COLS < kScreenColumns || LINES < kScreenRows;
  if (tooSmall_) {
    DrawTooSmall();
  } else {
    for (int r = 1; r <= kScreenRows; ++r)
      for (int c = 1; c <= kScreenColumns; ++c) DrawCell(c, r);
  }
  shownVersion_ = ~0ULL;
}

void Terminal::CheckResize() {
  if (!gResized.exchange(false)) return;
  winsize ws{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0)
    resizeterm(ws.ws_row, ws.ws_col);
  clear();
  DrawAll();
}

void Terminal::Present(bool force) {
  if (headless_ || !screenHandle_) return;
  CheckResize();
  // Nothing changed: nothing to send, forced or not (a resize redrew above).
  if (screen_.version == shownVersion_) return;
  const long long now = MonotonicMs();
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
  move(screen_.cursorRow - 1, screen_.cursorColumn - 1);
  refresh();
}

void Terminal::Finish() {
  if (!started_) return;
  started_ = false;
  if (screenHandle_) {
    Present(true);
    curs_set(1);
    endwin();
    delscreen(static_cast<SCREEN*>(screenHandle_));
    screenHandle_ = nullptr;
  }
  if (gInputSaved) tcsetattr(STDIN_FILENO, TCSANOW, &gSavedInput);

  const std::string out = ClosingLines(screen_, !headless_);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

bool Terminal::ReadInput(int timeoutMs) {
  pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
  const nfds_t n = wakeFd_ >= 0 ? 2 : 1;
  if (!hasKeyboard_) fds[0].fd = -1;
  // A lone Esc becomes a key after 25 ms; a negative timeout waits for input alone.
  if (keys_.Pending() && (timeoutMs < 0 || timeoutMs > 25)) timeoutMs = 25;
  const int r = ::poll(fds, n, timeoutMs);
  bool woken = false;
  if (r > 0 && n == 2 && (fds[1].revents & POLLIN)) {
    std::uint64_t count;
    [[maybe_unused]] ssize_t drained = ::read(wakeFd_, &count, sizeof count);
    woken = true;
  }
  if (r > 0 && (fds[0].revents & POLLIN)) {
    char buf[256];
    const ssize_t got = ::read(STDIN_FILENO, buf, sizeof buf);
    if (got > 0) {
      keys_.Feed(std::string_view(buf, static_cast<std::size_t>(got)));
      escSinceMs_ = MonotonicMs();
    } else if (got == 0) {
      hasKeyboard_ = false;  // the terminal went away; go on without a keyboard
    }
    woken = true;
  } else if (r > 0 && (fds[0].revents & (POLLHUP | POLLERR))) {
    hasKeyboard_ = false;
  }
  if (keys_.Pending() && MonotonicMs() - escSinceMs_ >= 25) keys_.Timeout();
  return woken;
}

void Terminal::WaitForInput(unsigned maxMs) {
  // A frame at most every kFrameMs: a change made too soon after the last frame waits for
  // its frame. A short rest leaves it to the next pass; a long one wakes when it is due, so
  // nothing stays unshown for much more than a frame.
  const long long end = MonotonicMs() + maxMs;
  for (;;) {
    Present();
    if (keys_.HasKey()) return;
    const long long now = MonotonicMs();
    long long left = end - now;
    if (left <= 0) return;
    const long long due = lastFrameMs_ + kFrameMs - now;
    if (!headless_ && screenHandle_ && screen_.version != shownVersion_ && left > due + kFrameMs)
      left = std::max(0LL, due);
    if (ReadInput(static_cast<int>(left))) {
      Present();
      return;
    }
  }
}

bool Terminal::KeyPressed() {
  // One look at the terminal a millisecond is enough: a pass asks more than once, and a key
  // that comes while the loop rests ends the rest and is read there.
  if (!keys_.HasKey() && hasKeyboard_) {
    const long long now = MonotonicMs();
    if (now != lastKeyLookMs_) {
      lastKeyLookMs_ = now;
      ReadInput(0);
    }
  }
  return keys_.HasKey();
}

std::uint8_t Terminal::ReadKey() {
  // Sleeps until a key or a wake-up: a signal writes wakeFd, so one still ends us, also with
  // no keyboard at all (where nothing else will come). Nothing draws meanwhile.
  while (!keys_.HasKey()) {
    CheckExitSignal();
    Present(true);
    ReadInput(-1);
  }
  return keys_.TakeKey();
}

}  // namespace tw::linux_platform
