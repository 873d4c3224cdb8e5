#include "platform/linux/linux_platform.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "platform/cp437.h"
#include "platform/linux/code_pages.h"
#include "platform/linux/monotonic_ms.h"

#include "platform/linux/signals.h"

namespace tw::linux_platform {

namespace {

// Without a terminal, how long the switch is quiet before its code pages go.
constexpr unsigned kSettleMs = 1000;

}  // namespace

LinuxPlatform::LinuxPlatform() : speaker(OpenSpeaker()) {
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  clock.beforeRest = [this] {
    CheckExitSignal();
    terminal.Present();
  };
}

LinuxPlatform::~LinuxPlatform() {
  terminal.Finish();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

void LinuxPlatform::Start() {
  InstallExitSignals(wakeFd_);
  terminal.Start(wakeFd_);
  terminal.WatchWall(&wall_);
}

[[gnu::hot]] void LinuxPlatform::WaitForInput(unsigned maxMs, std::optional<WallMinute> wallUntil) {
  CheckExitSignal();
  wall_.Arm(wallUntil);
  // The pass's rest, and the pauses and screen output it owes on top (see RealClock).
  const unsigned rest = rest_.After(screen, maxMs) + clock.TakeOwedMs();
  if (!codeDropped_ && terminal.Headless() && rest > 2 * kSettleMs) {
    // Once nothing has come for a while, the code the switch ran up to now leaves its memory
    // (code_pages.h); input that comes sooner is taken at once, with nothing dropped.
    const long long end = MonotonicMs() + rest;
    if (terminal.WaitForInput(kSettleMs)) {
      CheckExitSignal();
      return;
    }
    DropCodePages();
    codeDropped_ = true;
    terminal.WaitForInput(static_cast<unsigned>(std::max(0LL, end - MonotonicMs())));
  } else if (terminal.WaitForInput(rest)) {
    codeDropped_ = false;  // woken to work: its code comes back, and may go again
  }
  CheckExitSignal();
}

[[gnu::hot]] void LinuxPlatform::NotifyLineInput() {
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void StderrStopReport::Tell(const std::vector<std::string>& lines) {
  if (!terminal_.Headless()) return;  // on a terminal the screen's last lines stay readable
  std::string out;
  for (const std::string& line : lines) out += Cp437ToUtf8(line) + "\n";
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

[[gnu::hot]] void StderrStopReport::LogEntry(const std::string& entry) {
  if (!terminal_.Headless()) return;
  Tell({entry});
}

int RunProgram(LinuxPlatform& machine, const std::function<void()>& body) {
  int code = 0;
  int signal = 0;
  try {
    try {
      body();
    } catch (const RuntimeError& e) {
      // The report goes where the cursor stands, as the DOS run time wrote it, but on a line
      // of its own and in plain colours so it reads clearly whatever the screen showed.
      Console& con = machine.console;
      const int column = con.Screen().cursorColumn, row = con.Screen().cursorRow;
      con.Window(1, 1, kScreenColumns, kScreenRows);
      con.GotoXY(column, row);
      con.TextColor(kLightGray);
      con.TextBackground(kBlack);
      if (con.WhereX() != 1) con.WriteLn();
      con.WriteLn(RuntimeErrorText(e));
      con.WriteLn("  " + RuntimeErrorExplanation(e));
      if (!e.why.empty()) con.WriteLn("  " + e.why);
      machine.stopReport.Tell({RuntimeErrorText(e) + " " + RuntimeErrorExplanation(e) +
                               (e.why.empty() ? "" : " (" + e.why + ")")});
      code = e.number;
    }
  } catch (const ProgramExit& e) {
    code = e.code;
  } catch (const SignalExit& e) {
    signal = e.signal;
  }
  machine.exitChain.Run();
  machine.Finish();
  if (signal) DieBySignal(signal);
  return code & 0xFF;
}

}  // namespace tw::linux_platform
