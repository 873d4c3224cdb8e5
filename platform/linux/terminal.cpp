#include "platform/linux/terminal.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/linux/closing_lines.h"
#include "platform/linux/frame.h"
#include "platform/linux/monotonic_ms.h"
#include "platform/linux/signals.h"

namespace tw::linux_platform {

Terminal::~Terminal() { Finish(); }

void Terminal::Start(int wakeFd) {
  started_ = true;
  input_.Start(wakeFd);
  headless_ = ::isatty(STDOUT_FILENO) == 0;
  if (headless_) {
    // Nothing draws, but keys still come one by one and unechoed from a terminal on input.
    input_.MakeRaw();
    return;
  }
  if (!presenter_.Start()) headless_ = true;
}

void Terminal::Finish() {
  if (!started_) return;
  started_ = false;
  presenter_.Finish();
  input_.Restore();

  // Headless nobody sees the screen: what the program had to say on stopping went to
  // standard error already (the stop report), so the screen is not printed.
  if (headless_) return;
  const std::string out = ClosingLines(screen_, true);
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

[[gnu::hot]] void Terminal::Present(bool force) { presenter_.Present(force); }

[[gnu::hot]] bool Terminal::WaitForInput(unsigned maxMs) {
  // A frame at most every kFrameMs: a change made too soon after the last frame waits for
  // its frame. A short rest leaves it to the next pass; a long one wakes when it is due, so
  // nothing stays unshown for much more than a frame.
  const long long end = MonotonicMs() + maxMs;
  for (;;) {
    Present();
    if (input_.HasKey()) return true;
    const long long now = MonotonicMs();
    long long left = end - now;
    if (left <= 0) return false;
    const long long due = presenter_.LastFrameMs() + kFrameMs - now;
    if (presenter_.Active() && presenter_.Behind() && left > due + kFrameMs)
      left = std::max(0LL, due);
    if (input_.Read(static_cast<int>(left))) {
      Present();
      return true;
    }
  }
}

[[gnu::hot]] bool Terminal::KeyPressed() {
  // One look at the terminal a millisecond is enough: a pass asks more than once, and a key
  // that comes while the loop rests ends the rest and is read there.
  if (!input_.HasKey() && input_.HasKeyboard()) {
    const long long now = MonotonicMs();
    if (now != lastKeyLookMs_) {
      lastKeyLookMs_ = now;
      input_.Read(0);
    }
  }
  return input_.HasKey();
}

std::uint8_t Terminal::ReadKey() {
  // Sleeps until a key or a wake-up: a signal writes wakeFd, so one still ends us, also with
  // no keyboard at all (where nothing else will come). Nothing draws meanwhile.
  while (!input_.HasKey()) {
    CheckExitSignal();
    Present(true);
    input_.Read(-1);
  }
  return input_.TakeKey();
}

}  // namespace tw::linux_platform
