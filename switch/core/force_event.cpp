#include "switch/core/force_event.h"

#include <cctype>

#include "platform/cp437.h"
#include "switch/core/event_exit.h"
#include "switch/core/exit_codes.h"
#include "switch/core/messages.h"
#include "switch/core/startup.h"
#include "switch/core/state_report.h"
#include "switch/display/stats_file.h"
#include "switch/display/status_screen.h"

namespace tw {

void ForceEvent(Switch& s) {
  Console& con = s.con;
  s.status.ReadyShown = false;
  ToggleReadyScreen(s);
  OpenMessageArea(s.con);
  con.TextColor(kLightGray);
  con.WriteLn();
  con.Write(std::string(cp437(" ■ Event To Force ")) + kForceRange + " > ");
  con.TextColor(kWhite);

  // An extended key reads as 0, which is no digit; its scan code stays for the main loop,
  // which reads it as an ordinary key and throws it away.
  const auto key = static_cast<char>(std::toupper(s.p.keyboard.ReadKey()));
  con.Write(key);
  con.WriteLn();
  con.WriteLn();

  if (key >= '0' && key <= '9') {
    const int n = key == '0' ? 10 : key - '0';
    // Not marked as run today: a forced event still runs at its own time.
    if (s.cfg.events[static_cast<std::size_t>(n - 1)].Defined())
      LeaveForEvent(s, n, cp437(" ■ Forcing Event #"), cp437("\r ε Executing Forced Event #"));
    con.TextColor(kLightRed);
    con.WriteLn(cp437(" ■ Event Not Defined."));
    PauseSeconds(s, 3);
  }
  con.TextColor(kLightGray);
  CloseMessageArea(s.con);
}

void LocalLogon(Switch& s) {
  Console& con = s.con;
  con.TextColor(kLightGray);
  con.TextBackground(kBlack);
  con.Window(1, 1, kScreenColumns, kScreenRows);
  con.ClrScr();
  if (s.cfg.offHookLocal) {
    con.WriteLn(cp437(" ■ Taking Modem Off Hook..."));
    SendModemString(s.serial, s.p.clock, s.modem.OffHookString, 0);
  }
  con.WriteLn(cp437(" ■ Loading BBS... Please Wait."));
  ++s.stats.LocalLogons;
  s.stats.BbsPending = 1;
  WriteStats(s);
  SaveMuteState(s);
  LogLine(s, std::string(cp437("\r £ Local Logon To BBS At ")) + TimeStamp(s));
  HandOverAndEnd(s, SwitchState::InCall, "local logon",
                 {Handover::Local, 0, LocalLogonExitCode(s.cfg)});
}

}  // namespace tw
