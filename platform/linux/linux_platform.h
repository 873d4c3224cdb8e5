// The real machine: system clock, the terminal, the PC speaker or a sound card, files in
// the current directory and the serial lines COM1..COM4.
#pragma once

#include <memory>
#include <optional>

#include "platform/linux/line_target.h"
#include "platform/linux/pass_rest.h"
#include "platform/linux/wall_watch.h"
#include "platform/linux/real_clock.h"
#include "platform/linux/service_notify.h"
#include "platform/linux/state_file_writer.h"
#include "platform/linux/terminal.h"
#include "platform/platform.h"

namespace tw::linux_platform {

// COMn is ./COMn when that exists (a tty, a link to one, or a unix socket speaking RFC 2217),
// else /dev/ttyS<n-1>. Reopen opens the target Open found, never resolving it again; the
// port's UUCP lock stays with the opener from Open to Release, across a lost line.
class LinuxLineOpener : public LineOpener {
 public:
  std::unique_ptr<LineBackend> Open(int portNumber, LineOpenFailure* why) override;
  std::unique_ptr<LineBackend> Reopen(std::string* why) override;
  void Release() override;
  std::string TakeNotice() override;

  // The line claimed from the last Open, while it is lost too (null when none is).
  const LineTarget* HeldTarget() const { return target_ ? &*target_ : nullptr; }
  // The UUCP lock file held for it, or empty.
  std::string HeldLock() const;

 private:
  void NoteMissingLock();

  std::optional<LineTarget> target_;
  SharedUucpLock lock_;
  SharedTtyModes firstModes_;
  std::string notice_;
  bool lockNoticeSaid_ = false;
};

// Headless, what the program tells as it stops goes to standard error too (as UTF-8).
class StderrStopReport : public StopReport {
 public:
  explicit StderrStopReport(const Terminal& terminal) : terminal_(terminal) {}
  void Tell(const std::vector<std::string>& lines) override;
  void LogEntry(const std::string& entry) override;

 private:
  const Terminal& terminal_;
};

class LinuxPlatform : public InputWaiter {
 public:
  LinuxPlatform();
  ~LinuxPlatform() override;

  // Takes over the terminal and the exit signals.
  void Start();
  // Gives the terminal back (also safe when Start never ran).
  void Finish() { terminal.Finish(); }

  // The main loop's rest: maxMs, a frame at least after a pass that only moved the cursor
  // (PassRest), plus the pauses and screen output the pass owes; input ends it at once, and
  // so do the wall clock's minute and a set clock or time zone (WallWatch).
  void WaitForInput(unsigned maxMs, std::optional<WallMinute> wallUntil) override;
  void NotifyLineInput() override;
  // Seen when standard output is a terminal (known once Start ran).
  [[gnu::hot]] bool ScreenSeen() const override { return !terminal.Headless(); }

  tw::Platform Platform() {
    return {clock, console, terminal, *speaker, files, lines, *this, exitChain, state, stopReport,
            service};
  }

  RealClock clock;
  CellBuffer screen;
  Console console{screen, clock};
  Terminal terminal{screen};
  std::unique_ptr<Speaker> speaker;
  Files files{"."};
  LinuxLineOpener lines;
  ExitChain exitChain;
  StateFileWriter state{files, lines};
  StderrStopReport stopReport{terminal};
  SystemdNotifier service;

 private:
  int wakeFd_ = -1;
  PassRest rest_;
  WallWatch wall_;
  bool codeDropped_ = false;
};

// The speaker this machine offers: the PC speaker through evdev when writable, else a square
// wave on the default sound card, else silence.
std::unique_ptr<Speaker> OpenSpeaker();

// Runs a program body on the real platform: catches every way out, reports a run-time error
// on the screen, runs the end-of-program chain, restores the terminal and returns the exit
// code (or ends the process by the signal that stopped it).
int RunProgram(LinuxPlatform& machine, const std::function<void()>& body);

}  // namespace tw::linux_platform
