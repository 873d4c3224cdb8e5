/*
 * Runs the check as a state machine that looks at one step per pass, timed by one restartable
 * timer, so ringing and keys go on between steps. Replies reach it through LineBuffer, which the
 * ring scan fills. Silence leads from the AT probe through the DTR drop and the init string to
 * NoticeLineLoss.
 */
#include "switch/core/modem_check.h"

#include <algorithm>

#include "switch/core/line_life.h"
#include "switch/display/stats_file.h"

namespace tw {

namespace {

void Enter(Switch& s, ModemCheckState::Step step) {
  s.modemCheck.step = step;
  s.modemCheck.since.Restart(s.p.clock);
}

// The ring scan gathers what the modem says in LineBuffer, one byte a pass.
bool SaidOk(const Switch& s) { return s.LineBuffer.find("OK") != std::string::npos; }

}  // namespace

void RestartModemCheck(Switch& s) { Enter(s, ModemCheckState::Step::kQuiet); }

void ReinitModem(Switch& s) {
  s.LineBuffer.clear();
  SendModemString(s.serial, s.p.clock, s.modem.InitString, 0);
  RestartModemCheck(s);
}

[[gnu::hot]] void ModemHeard(Switch& s) {
  // Bytes restart only the quiet time; in the answer steps, chatter without an OK still runs into
  // the limit.
  if (s.modemCheck.step == ModemCheckState::Step::kQuiet) s.modemCheck.since.Restart(s.p.clock);
}

// Uses the same limits as ModemCheckPass: 1200 ms into a 3000 ms wait it gives 1810, when the pass
// will read more than 3000.
[[gnu::hot]] long long ModemCheckDueMs(Switch& s) {
  using Step = ModemCheckState::Step;
  const int minutes = s.options.modemCheckMinutes;
  if (minutes <= 0 || s.lineLife.lost) return -1;
  const ModemCheckState& check = s.modemCheck;
  const long long limit = check.step == Step::kQuiet      ? minutes * 60000LL
                          : check.step == Step::kDtrDown ? kModemDtrDropMs
                                                          : kModemAnswerMs;
  // Due once a reading is past the limit, a hundredth after it.
  return std::max(0LL, limit + 10 - s.modemCheck.since.ElapsedMs(s.p.clock));
}

[[gnu::hot]] void ModemCheckPass(Switch& s) {
  using Step = ModemCheckState::Step;
  const int minutes = s.options.modemCheckMinutes;
  if (minutes <= 0 || s.lineLife.lost) return;
  ModemCheckState& check = s.modemCheck;
  const long long ms = check.since.ElapsedMs(s.p.clock);
  switch (check.step) {
    case Step::kQuiet:
      if (ms <= minutes * 60000LL) return;  // hundredths: past the time is at least the time
      // An OK left from earlier would otherwise count as the answer to this AT.
      s.LineBuffer.clear();
      SendModemString(s.serial, s.p.clock, "AT\r", 0);
      Enter(s, Step::kAwaitingOk);
      return;
    case Step::kAwaitingOk:
      if (SaidOk(s)) {
        s.LineBuffer.clear();
        RestartModemCheck(s);
        return;
      }
      if (ms <= kModemAnswerMs) return;
      LogLine(s, " ! Modem Not Responding");
      s.serial.SerialDropDtr();
      Enter(s, Step::kDtrDown);
      return;
    case Step::kDtrDown:
      if (ms <= kModemDtrDropMs) return;
      s.serial.SerialRaiseDtr();
      ReinitModem(s);
      // Must follow ReinitModem, which has just set the step to kQuiet.
      Enter(s, Step::kAwaitingInit);  // the init string's OK is the answer looked for now
      return;
    case Step::kAwaitingInit:
      if (SaidOk(s)) {
        s.LineBuffer.clear();
        LogLine(s, " + Modem Responding Again");
        RestartModemCheck(s);
        return;
      }
      if (ms <= kModemAnswerMs) return;
      // Passes return early while the line is lost, so the step is put back to kQuiet first.
      RestartModemCheck(s);
      NoticeLineLoss(s);
      return;
  }
}

}  // namespace tw
