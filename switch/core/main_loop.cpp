// The main loop: ResumeCheck once, then passes in a fixed order until the quit key. Every
// clock-driven step compares the clock with a target second or minute for equality, so a
// target missed while a pass was held up fires when the clock shows that value again.
//
// A pass that finds nothing waiting rests until the line or the keyboard has input or the
// next thing can be due: a few milliseconds while a saver moves, else the whole second when
// the screen's next step waits, the line's or the modem check's next step, or the wall
// clock's minute of the day's next step (next_due.h). Without a terminal and with nothing
// due, that is one rest until the next event, the shut-down or midnight. So the loop costs
// nothing while the line is quiet and still takes one received character per pass without
// delay while the ring holds more.
// Each pass also looks after the line (line_life.h) and the modem check (modem_check.h).
#include "switch/core/main_loop.h"

#include <algorithm>
#include <optional>

#include "formats/mute_record.h"
#include "platform/cp437.h"
#include "switch/core/answer_call.h"
#include "switch/core/caller_id.h"
#include "switch/core/event_exit.h"
#include "switch/core/exit_codes.h"
#include "switch/core/force_event.h"
#include "switch/core/left_caller.h"
#include "switch/core/line_life.h"
#include "switch/core/messages.h"
#include "switch/core/modem_check.h"
#include "switch/core/next_due.h"
#include "switch/core/service_report.h"
#include "switch/core/startup.h"
#include "switch/core/state_report.h"
#include "switch/display/stats_file.h"
#include "switch/display/status_screen.h"
#include "switch/savers/saver_framework.h"

namespace tw {

namespace {

constexpr std::size_t kLineBufferLimit = 100;
// Ring reports further apart than this are two calls, as a modem's own ring count (S1)
// starts again; a telephone rings every six seconds.
constexpr int kRingGapSeconds = 8;
// A rest with no deadline but the wall clock's still ends within a day, where the day's
// steps wait for midnight at the latest.
constexpr long long kLongestRestMs = 24LL * 3600 * 1000;

// What the savers see of the switch.
SaverContext Savers(Switch& s) {
  return {s.con, s.p.clock, s.random, s.saver, s.p.waiter.ScreenSeen()};
}

bool ComputeEventsToday(const Switch& s) {
  for (const SwitchEvent& e : s.cfg.events)
    if (e.MarkedFor(s.now.dayOfWeek)) return true;
  return false;
}

// A time of day has come when its hour is past, or it is this hour and its minute is not
// after the current one; seconds play no part.
bool TimeHasCome(int hour, int minute, const DateTime& now) {
  return hour < now.hour || (hour == now.hour && minute <= now.minute);
}

[[noreturn]] void RunEvent(Switch& s, int j) {
  s.status.ReadyShown = false;
  ToggleReadyScreen(s);
  OpenMessageArea(s.con);
  s.con.WriteLn();
  s.stats.EventRanToday[static_cast<std::size_t>(j - 1)] = 1;
  LeaveForEvent(s, j, cp437(" ■ Executing Event #"), cp437("\r ε Executing Event #"));
}

[[gnu::hot]] void EventCheck(Switch& s) {
  for (int j = 1; j <= kEventCount; ++j) {
    const SwitchEvent& e = s.cfg.events[static_cast<std::size_t>(j - 1)];
    if (e.MarkedFor(s.now.dayOfWeek) && s.stats.EventRanToday[static_cast<std::size_t>(j - 1)] != 1 &&
        TimeHasCome(e.hour, e.minute, s.now))
      RunEvent(s, j);
  }
}

[[gnu::hot]] void ShutdownCheck(Switch& s) {
  // A switched-off shut-down never fires, whatever its time.
  if (!s.cfg.dailyShutdown || s.stats.ShutdownDone == 1 ||
      !TimeHasCome(s.cfg.shutdownHour, s.cfg.shutdownMinute, s.now))
    return;
  Console& con = s.con;
  s.stats.ShutdownDone = 1;
  WriteStats(s);
  LogLine(s, std::string(cp437("\r█▓▒░ Tarnwick v1.6 Shut Down At ")) + TimeStamp(s) + "\r");
  OpenMessageArea(s.con);
  con.WriteLn();
  con.TextColor(kWhite + kBlinkFlag);
  con.WriteLn(cp437(" ■ Shutting Down Tarnwick v1.6..."));
  PauseSeconds(s, 3);
  con.Window(1, 1, kScreenColumns, kScreenRows);
  con.TextColor(kLightGray);
  con.TextBackground(kBlack);
  con.ClrScr();
  con.WriteLn();
  con.WriteLn(cp437(" ■ Thank you for using Tarnwick v1.6! "));
  con.WriteLn();
  ReportState(s, SwitchState::NotRunning, "daily shut-down");
  EndSwitch(s, kQuitExitCode);
}

int SecondOfDay(const DateTime& t) { return (t.hour * 60 + t.minute) * 60 + t.second; }

// Counts a ring report; true when it is the one to answer on.
[[gnu::hot]] bool RingToAnswer(Switch& s) {
  const int now = SecondOfDay(s.now);
  const int since = (now - s.lastRingSecond + 86400) % 86400;
  if (s.ringsThisCall > 0 && since > kRingGapSeconds) s.ringsThisCall = 0;
  if (s.ringsThisCall == 0) s.callerNumber.clear();
  s.lastRingSecond = now;
  if (++s.ringsThisCall < s.options.answerRings) return false;
  s.ringsThisCall = 0;
  return true;
}

// The line the modem just ended, looked at for a caller ID report.
[[gnu::hot]] void NoteCallerId(Switch& s) {
  const std::string& b = s.LineBuffer;
  const std::size_t end = b.find_last_not_of("\r\n");
  if (end == std::string::npos) return;
  const std::size_t begin = b.find_last_of("\r\n", end);
  const std::size_t start = begin == std::string::npos ? 0 : begin + 1;
  const std::string_view line = std::string_view(b).substr(start, end + 1 - start);
  const auto number = CallerNumberOf(line);
  if (number && s.ringsThisCall > 0) s.callerNumber = *number;
  // A finished name line leaves the buffer, so its letters cannot make a ring later.
  if (s.options.answerRings > 1 && line.substr(0, 4) == "NAME") s.LineBuffer.clear();
}

bool InCallerName(const std::string& b) {
  const std::size_t begin = b.find_last_of("\r\n");
  return b.compare(begin == std::string::npos ? 0 : begin + 1, 4, "NAME") == 0;
}

[[gnu::hot]] void RingScan(Switch& s) {
  if (!s.serial.SerialDataReady()) return;
  const char c = static_cast<char>(s.serial.SerialReadByte());
  s.LineBuffer += c;
  if (c == '\r' || c == '\n') NoteCallerId(s);
  ModemHeard(s);
  const std::string& b = s.LineBuffer;
  // "RIN" and "ING" cover "RING" with a letter lost at either end. Where rings are counted,
  // a caller's name ("NAME = BRING") is not one.
  if (s.options.answerRings > 1 && InCallerName(b)) return;
  if (b.find("RIN") != std::string::npos || b.find("ING") != std::string::npos) {
    s.LineBuffer.clear();
    if (!RingToAnswer(s)) return;
    AnswerCall(s);
    s.serial.SerialFlush();
    ReinitModem(s);
    if (!s.lineLife.lost) ReportState(s, SwitchState::Waiting);  // a line lost in the call said so
  } else if (b.size() > kLineBufferLimit) {
    s.LineBuffer.clear();
  }
}

// How long the pass may rest: the floor while the saver moves, else until the first of the
// steps that can be due. Those by the monotonic clock (the screen's next second, a try of the
// lost line, a step of the modem check, the service manager's keep-alive) are each a
// deadline in milliseconds, or none; the steps of the day wait for a minute of the wall clock
// (next_due.h). A further deadline of the loop is one more entry in the list.
struct PassRestPlan {
  unsigned ms;
  std::optional<WallMinute> wallUntil;
};

[[gnu::hot]] PassRestPlan RestPlan(Switch& s) {
  if (SaverMoving(Savers(s))) return {kPassFloorMs, std::nullopt};
  const DateTime now = s.p.clock.Now();
  long long rest = kLongestRestMs;
  if (const auto screen = NextScreenStepMs(s, now, s.p.waiter.ScreenSeen()))
    rest = std::min(rest, *screen);
  for (const long long due : {LineLifeDueMs(s), ModemCheckDueMs(s), ServiceAliveDueMs(s)})
    if (due >= 0) rest = std::min(rest, due);
  return {static_cast<unsigned>(std::max(rest, 1LL)), NextDayStepMinute(s, now)};
}

[[gnu::hot]] void HandleKey(Switch& s) {
  if (!s.p.keyboard.KeyPressed()) return;
  if (s.p.keyboard.ReadKey() != 0) return;  // ordinary keys mean nothing here
  switch (s.p.keyboard.ReadKey()) {
    case kScanAltI: ToggleReadyScreen(s); break;
    case kScanAltS: ShowInfoScreen(s); break;
    case kScanAltF: ForceEvent(s); break;
    case kScanAltL: s.cfg.offHookLocal = !s.cfg.offHookLocal; break;
    case kScanAltX:
      s.serial.SerialClose();
      ReportState(s, SwitchState::NotRunning, "quit by the operator");
      s.QuitRequested = true;
      break;
    case kScanAltB: LocalLogon(s); break;
    case kScanAltN: NextSaver(Savers(s)); break;
    case kScanAltM:
      s.MuteMode = !s.MuteMode;
      s.status.ReadyShown = false;
      ToggleReadyScreen(s);
      break;
    default: break;
  }
}

}  // namespace

void NewDay(Switch& s) {
  TStatsRecord& st = s.stats;
  st.StatsDay = static_cast<std::uint16_t>(s.now.day);
  st.DataCalls = st.VoiceCalls = st.LocalLogons = 0;
  st.EventPending = 0;
  st.EventRanToday.fill(0);
  st.ShutdownDone = 0;
  st.BbsPending = 0;
  s.EventsToday = ComputeEventsToday(s);
  WriteStats(s);
}

void ResumeCheck(Switch& s) {
  Console& con = s.con;
  ToggleReadyScreen(s);
  UpdateBottomClock(s);
  StepWalkingClock(s);
  if (FileExists(s, kMuteFileName)) {
    RestoreMuteState(s);
    RedrawKeyLine(s);  // drawn above with the mute state of the start
  }
  const std::string broughtUp = std::string(cp437("\r░▒▓█ Tarnwick v1.6 Brought Up At "));
  const bool statsFound = FileExists(s, kStatsFileName);
  if (statsFound) ReadStats(s);
  // The first thing done on the line: a carrier with no call of ours pending is a caller the
  // last switch left behind, and must not get the strings below as data.
  const bool hungUpLeftCaller = s.stats.BbsPending == 0 && HangUpLeftCaller(s);
  if (statsFound) {
    if (s.stats.EventPending != 0) {
      s.stats.EventPending = 0;
      WriteStats(s);
      LogLine(s, " =] Event #" + std::to_string(s.stats.PendingEvent) + " Run Complete");
      OpenMessageArea(s.con);
      con.WriteLn();
      con.TextColor(kWhite + kBlinkFlag);
      con.WriteLn(cp437(" ■ Resuming From Event..."));
      con.TextColor(kLightGray);
      if (s.cfg.offHookEvents) {
        con.WriteLn(cp437(" ■ Hanging Up Modem..."));
        SendModemString(s.serial, s.p.clock, s.modem.HangUpString, 0);
      }
      con.WriteLn(cp437(" ■ Resuming Tarnwick v1.6."));
      PauseSeconds(s, 3);
      CloseMessageArea(s.con);
    } else if (s.stats.BbsPending != 0) {
      if (s.cfg.offHookLocal) SendModemString(s.serial, s.p.clock, s.modem.HangUpString, 0);
      s.stats.BbsPending = 0;
      WriteStats(s);
      LogLine(s, std::string(cp437(" ═} Returning From BBS At ")) + TimeStamp(s));
    } else {
      LogLine(s, broughtUp + TimeStamp(s));
    }
  } else {
    LogLine(s, broughtUp + TimeStamp(s));
    WriteStats(s);
  }
  if (hungUpLeftCaller) LogLine(s, " - Carrier Found At Start (Hung Up)");
  SayIfSettingsRefused(s);
  s.EventsToday = ComputeEventsToday(s);
  ReinitModem(s);
  SaverStart(Savers(s));
}

[[gnu::hot]] void MainLoop(Switch& s) {
  ResumeCheck(s);
  ReportState(s, SwitchState::Waiting);
  int saverObjectIndex = 1;
  for (;;) {
    s.now = s.p.clock.Now();
    if (s.now.second == s.status.ReadyToggleSecond) ToggleReadyScreen(s);
    if (s.now.minute == s.status.ClockMinute && s.status.ReadyShown) UpdateBottomClock(s);
    if (s.cfg.showClock && s.now.second == s.status.ClockSecond) StepWalkingClock(s);
    if (s.stats.StatsDay != s.now.day) NewDay(s);
    if (s.EventsToday) EventCheck(s);
    ShutdownCheck(s);
    SaverPass(Savers(s), saverObjectIndex);
    KeepLine(s);
    ModemCheckPass(s);
    RingScan(s);
    HandleKey(s);
    if (s.QuitRequested) return;
    ServiceAlive(s);
    if (!s.serial.SerialDataReady() && !s.p.keyboard.KeyPressed()) {
      const PassRestPlan rest = RestPlan(s);
      s.p.waiter.WaitForInput(rest.ms, rest.wallUntil);
    }
  }
}

}  // namespace tw
