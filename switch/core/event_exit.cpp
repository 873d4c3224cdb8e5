/*
 * Carries one event number through the screen, the log, the statistics and the exit code, then
 * ends the program; control never comes back to the caller.
 */
#include "switch/core/event_exit.h"

#include <string>

#include "platform/cp437.h"
#include "switch/core/exit_codes.h"
#include "switch/core/messages.h"
#include "switch/core/startup.h"
#include "switch/core/state_report.h"
#include "switch/display/stats_file.h"

namespace tw {

void LeaveForEvent(Switch& s, int n, std::string_view headline, std::string_view logEntry) {
  Console& con = s.con;
  s.stats.EventPending = 1;
  s.stats.PendingEvent = static_cast<std::uint16_t>(n);
  con.TextColor(kWhite + kBlinkFlag);
  con.WriteLn(std::string(headline) + Right2(n));
  con.TextColor(kLightGray);
  if (s.cfg.offHookEvents) {
    con.WriteLn(cp437(" ■ Taking Modem Off Hook..."));
    SendModemString(s.serial, s.p.clock, s.modem.OffHookString, 0);
  }
  const int exitCode = EventExitCode(s.cfg, n);
  con.WriteLn(cp437(" ■ Exiting Tarnwick v1.6."));
  PauseSeconds(s, 3);
  SaveMuteState(s);
  LogLine(s, std::string(logEntry) + std::to_string(n) + " At " + TimeStamp(s));
  // Stores the pending mark set in memory at the top; it must come before HandOverAndEnd, which
  // does not return.
  WriteStats(s);
  // ClrScr clears only the current window, so the message area is widened to the full screen
  // first.
  con.Window(1, 1, kScreenColumns, kScreenRows);
  con.ClrScr();
  HandOverAndEnd(s, SwitchState::InEvent, "event #" + std::to_string(n),
                 {Handover::Event, n, exitCode});
}

}  // namespace tw
