// Everything the switch needs from the machine, in one bundle. The switch's logic reaches
// the machine only through these interfaces, so it runs the same on Linux and on the
// simulated platform in virtual time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/exit.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/line.h"
#include "platform/service_notifier.h"
#include "platform/speaker.h"
#include "platform/state_publisher.h"

namespace tw {

// The main loop's rest between passes. The loop asks for a rest as long as nothing can be
// due: a short floor while a saver moves, the next whole second when a still screen next
// changes, the next step of the line or the modem check, and the wall clock's next minute
// at which a step of the day (an event, the shut-down, the new day) can come.
class InputWaiter {
 public:
  virtual ~InputWaiter() = default;
  // Returns when the keyboard has input, the line has signalled input, maxMs passed, or
  // (with wallUntil) the wall clock shows that minute or was set anew, its time or its time
  // zone: a set clock can bring any minute nearer, so the loop looks again at once.
  virtual void WaitForInput(unsigned maxMs, std::optional<WallMinute> wallUntil) = 0;
  // Called from a line backend's reader thread after it handed the driver a byte.
  virtual void NotifyLineInput() = 0;
  // Whether anybody can see the screen: not when the program runs without a terminal.
  virtual bool ScreenSeen() const = 0;
};

// What a supervisor's log should get besides the screen: the reason a program stops, and
// the switch's log entries as it writes them. On a machine without a terminal (the switch
// under a supervisor) nobody sees the screen, so the real machine writes both to standard
// error (as UTF-8), where the supervisor's log keeps them.
class StopReport {
 public:
  virtual ~StopReport() = default;
  // The lines (CP437), one per element.
  virtual void Tell(const std::vector<std::string>& lines) = 0;
  // One entry of the daily log (CP437), once it is in the file.
  virtual void LogEntry(const std::string& entry) { (void)entry; }
};

// How long a pass of the main loop rests while a saver moves and nothing arrives.
inline constexpr unsigned kPassFloorMs = 5;

struct Platform {
  Clock& clock;
  Console& console;
  Keyboard& keyboard;
  Speaker& speaker;
  Files& files;
  LineOpener& lines;
  InputWaiter& waiter;
  ExitChain& exitChain;
  StatePublisher& state;
  StopReport& stopReport;
  ServiceNotifier& service;
};

}  // namespace tw
