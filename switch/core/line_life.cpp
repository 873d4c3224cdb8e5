#include "switch/core/line_life.h"

#include <algorithm>

#include "platform/cp437.h"
#include "switch/core/left_caller.h"
#include "switch/core/modem_check.h"
#include "switch/core/state_report.h"
#include "switch/display/stats_file.h"
#include "switch/display/status_screen.h"

namespace tw {

namespace {

std::string ComName(const Switch& s) { return "Com" + std::to_string(s.cfg.portNumber % 10); }

}  // namespace

void SayIfSettingsRefused(Switch& s) {
  const std::string& why = s.serial.SettingsRefused();
  if (why.empty() || s.lineLife.settingsRefusalSaid) return;
  s.lineLife.settingsRefusalSaid = true;
  LogLine(s, " ! " + ComName(s) + " Line Settings Not Set: " + Utf8ToCp437(why));
}

namespace {

void LineBack(Switch& s) {
  s.lineLife.lost = false;
  // Looked at before the log is written: nothing may delay the hang-up of a caller left on it.
  const bool hungUp = HangUpLeftCaller(s);
  LogLine(s, " + Line Back On " + ComName(s) + " At " + TimeStamp(s));
  if (hungUp) LogLine(s, " - Carrier Found On Line Back (Hung Up)");
  SayIfSettingsRefused(s);
  if (const std::string notice = s.p.lines.TakeNotice(); !notice.empty()) LogAndTell(s, notice);
  ShowLineState(s);
  ReinitModem(s);
  // Waiting once the init string is out, as after a call: a hunt group rings only a line
  // whose modem has been given a command.
  ReportState(s, SwitchState::Waiting);
}

}  // namespace

void NoticeLineLoss(Switch& s) {
  LineLifeState& life = s.lineLife;
  if (life.lost) return;
  const std::string why = s.serial.LineFailureReason();  // the line is gone after the drop
  s.serial.SerialDropLine();
  life.lost = true;
  life.lostAt = TimeStamp(s);
  life.retryMs = kFirstReopenMs;
  life.sinceTry.Restart(s.p.clock);
  s.LineBuffer.clear();
  LogLine(s, " ! Line Lost On " + ComName(s) + " At " + life.lostAt);
  ReportState(s, SwitchState::LineLost,
              (why.empty() ? "" : why + "; ") + "reopening " + ComName(s));
  ShowLineState(s);
}

[[gnu::hot]] long long LineLifeDueMs(Switch& s) {
  const LineLifeState& life = s.lineLife;
  if (!life.lost) return -1;
  // Due once a reading is past the wait, a hundredth after it.
  return std::max(0LL, life.retryMs + 10 - s.lineLife.sinceTry.ElapsedMs(s.p.clock));
}

[[gnu::hot]] void KeepLine(Switch& s) {
  LineLifeState& life = s.lineLife;
  if (!life.lost) {
    if (s.serial.LineFailed()) NoticeLineLoss(s);
    return;
  }
  // The clock shows hundredths: only a reading past the wait is sure to be at least the wait.
  if (life.sinceTry.ElapsedMs(s.p.clock) <= life.retryMs) return;
  if (s.serial.SerialReopen()) {
    LineBack(s);
    return;
  }
  life.retryMs = std::min(life.retryMs * 2, kLongestReopenMs);
  life.sinceTry.Restart(s.p.clock);
}

}  // namespace tw
