// The steps of answering, in their fixed order. Progress goes on rows 3 to 9: a step in
// progress in its colour, the same text in light grey once it is done. The keyboard is only
// tested, never read: the key that stopped a wait is handled by the main loop afterwards.
#include "switch/core/answer_call.h"

#include <algorithm>
#include <array>

#include "platform/cp437.h"
#include "switch/core/exit_codes.h"
#include "switch/core/line_life.h"
#include "switch/core/local_ring.h"
#include "switch/core/mailer_detect.h"
#include "switch/core/messages.h"
#include "switch/core/service_report.h"
#include "switch/core/startup.h"
#include "switch/core/state_report.h"
#include "switch/display/stats_file.h"
#include "switch/display/status_screen.h"
#include "switch/stopwatch.h"

namespace tw {

namespace {

struct SpeedRow {
  const char* search;
  const char* rateText;
};

// Searched in this order; the first found anywhere in the report decides.
constexpr std::array<SpeedRow, 6> kConnectSpeeds = {{
    {"12", "1200"}, {"24", "2400"}, {"96", "9600"},
    {"192", "19200"}, {"384", "38400"}, {"576", "57600"},
}};

// LineBuffer's capacity: a character that does not fit is dropped.
constexpr std::size_t kLineBufferCapacity = 255;
constexpr int kConnectReportSeconds = 10;

constexpr char kBanner[] = "\fTWK v1.6\r\n";

void Append(Switch& s, std::uint8_t c) {
  if (s.LineBuffer.size() < kLineBufferCapacity) s.LineBuffer += static_cast<char>(c);
}

// A line of the connect report: not a ring, not the caller-ID lines (which come after the
// first ring and may still wait in the ring when the answer's report is read).
bool IsReportLine(std::string_view line) {
  static constexpr std::string_view kLeftOut[] = {"RING", "DATE", "TIME", "NMBR", "NAME", "MESG"};
  for (const std::string_view word : kLeftOut) {
    if (line.substr(0, word.size()) != word) continue;
    if (word == "RING") return false;
    const std::size_t next = line.find_first_not_of(' ', word.size());
    if (next != std::string_view::npos && line[next] == '=') return false;
  }
  return true;
}

// The modem's last line in LineBuffer, without its line ends.
std::string_view LastLine(const std::string& buffer) {
  const std::size_t end = buffer.find_last_not_of("\r\n");
  if (end == std::string::npos) return {};
  const std::size_t begin = buffer.find_last_of("\r\n", end);
  const std::size_t start = begin == std::string::npos ? 0 : begin + 1;
  return std::string_view(buffer).substr(start, end + 1 - start);
}

// On a line whose carrier comes from the modem's reports, the answer's result codes are read
// here: a CONNECT line is the carrier (and, alone in LineBuffer, the report that names the
// speed). Reading stops at the CONNECT: what follows is the caller's.
void ReadResultCodes(Switch& s) {
  while (!s.serial.SerialCarrier() && s.serial.SerialDataReady()) {
    const std::uint8_t c = s.serial.SerialReadByte();
    Append(s, c);
    if (c != '\r' && c != '\n') continue;
    const std::string_view line = LastLine(s.LineBuffer);
    if (line.substr(0, 7) == "CONNECT") {
      s.LineBuffer = std::string(line);
      s.serial.ReportCarrier(true);
      return;
    }
    s.LineBuffer.clear();  // only the line being read is kept, so noise cannot fill it
  }
}

// A caller who hangs up while the switch greets him leaves the modem's NO CARRIER behind the
// CONNECT, among what he sent. The switch leaves now, and what it leaves in the ring is lost
// with it, so the ring is read to the end for that line. `line` is what of the current line
// was read already (by the mailer window).
void NoticeNoCarrier(Switch& s, std::string line = {}) {
  while (s.serial.SerialDataReady()) {
    const char c = static_cast<char>(s.serial.SerialReadByte());
    if (c != '\r' && c != '\n') {
      if (line.size() < kLineBufferCapacity) line += c;
      continue;
    }
    if (line == "NO CARRIER") s.serial.ReportCarrier(false);
    line.clear();
  }
}

// A CONNECT in what the modem said while DCD stayed low: the line has no carrier wire.
void HintAtMissingCarrier(Switch& s) {
  std::string said;
  while (s.serial.SerialDataReady() && said.size() < kLineBufferCapacity)
    said += static_cast<char>(s.serial.SerialReadByte());
  if (said.find("CONNECT") != std::string::npos)
    LogLine(s, " ! the modem said CONNECT but the line shows no carrier; see --carrier");
}

void FinishAndReturn(Switch& s) {
  PauseSeconds(s, 3);
  CloseMessageArea(s.con);
}

void Interrupted(Switch& s) {
  LogLine(s, " ! Carrier Attempt Interrupted  (Phone Answered?)");
  ShowDone(s.con, 5, cp437(" ■ Attempting Modem Connection..."));
  ShowAtRow(s.con, 6, cp437(" ■ Interrupted!"), kWhite + kBlinkFlag);
  ShowAtRow(s.con, 7, cp437(" ■ Hanging Up Phone..."), kWhite + kBlinkFlag);
  SendModemString(s.serial, s.p.clock, s.modem.HangUpString, 0);
  ShowDone(s.con, 7, cp437(" ■ Hanging Up Phone..."));
  FinishAndReturn(s);
}

// The line failed under the call: nothing more can reach the modem, so the call is given up
// where it stands (it is neither a voice caller nor a hang-up), and the line's life takes over.
void LineLostInCall(Switch& s, int row) {
  NoticeLineLoss(s);
  ShowAtRow(s.con, row, cp437(" ■ Line Lost!  Reopening..."), kLightRed + kBlinkFlag);
  FinishAndReturn(s);
}

// Reads the modem's connect report into LineBuffer: its result lines up to and including the
// one that holds CONNECT, or what came in the ten seconds. Ring and caller-ID lines that
// still wait in the ring from before the answer are left out, and reading stops at the end
// of the CONNECT line, so the caller's first bytes stay in the ring, unsearched.
void ReadConnectReport(Switch& s) {
  // A carrier from the reports came with its whole CONNECT line, already in LineBuffer.
  if (s.serial.CarrierFromReports) return;
  const int deadline = (s.p.clock.Now().second + kConnectReportSeconds) % 60;
  s.LineBuffer.clear();
  std::string line;
  for (;;) {
    const DateTime t = s.p.clock.Now();
    if (s.serial.SerialDataReady()) {
      const std::uint8_t c = s.serial.SerialReadByte();
      if (c != '\r' && c != '\n') {
        if (line.size() < kLineBufferCapacity) line += static_cast<char>(c);
      } else if (!line.empty()) {
        const bool report = IsReportLine(line);
        const bool connect = report && line.find("CONNECT") != std::string::npos;
        if (report)
          for (const char k : line + "\r\n") Append(s, static_cast<std::uint8_t>(k));
        line.clear();
        if (connect) return;
      }
    }
    if (t.second == deadline) break;
    ServiceAlive(s);
    if (!s.serial.SerialDataReady()) s.p.clock.Nap();
  }
  for (const char k : line) Append(s, static_cast<std::uint8_t>(k));  // a line cut short
}

// Watches the caller from the banner's last byte for the window's seconds: a mailer's
// greeting or a person's first keystroke ends it at once, a silent caller is a person when
// it runs out. The switch sends nothing meanwhile; whatever it reads ends with it, so the
// mailer that takes the call does its own handshake from the start. A carrier (or line) lost
// meanwhile ends the window too; the carrier test after it then takes its usual path. On a
// line whose carrier comes from the reports, the modem's NO CARRIER is among these bytes (its
// N ends the window), so the line read so far is kept for NoticeNoCarrier.
CallerKind WatchForMailer(Switch& s, std::string& lineSoFar) {
  Stopwatch window;
  window.Restart(s.p.clock);
  MailerDetector detector;
  const long long limitMs = s.options.mailerWindow * 1000LL;
  for (;;) {
    if (s.serial.LineFailed() || !s.serial.SerialCarrier()) return CallerKind::Person;
    while (s.serial.SerialDataReady()) {
      const std::uint8_t c = s.serial.SerialReadByte();
      if (c == '\r' || c == '\n') lineSoFar.clear();
      else if (lineSoFar.size() < kLineBufferCapacity) lineSoFar += static_cast<char>(c);
      const CallerKind kind = detector.Feed(c);
      if (kind != CallerKind::Undecided) return kind;
    }
    if (window.ElapsedMs(s.p.clock) >= limitMs) return CallerKind::Person;
    ServiceAlive(s);
    s.p.clock.Nap();
  }
}

int MailerExitCode(CallerKind kind) {
  switch (kind) {
    case CallerKind::Emsi: return kMailerEmsiExitCode;
    case CallerKind::YooHoo: return kMailerYooHooExitCode;
    default: return kMailerTsyncExitCode;
  }
}

void DataCaller(Switch& s) {
  ReadConnectReport(s);
  const ConnectSpeed speed = ConnectSpeedOf(s.LineBuffer, s.cfg.speedCode);
  ++s.stats.DataCalls;
  WriteStats(s);  // counted even if the carrier goes before the BBS takes the line

  ShowDone(s.con, 5, cp437(" ■ Attempting Modem Connection..."));
  ShowAtRow(s.con, 6,
            std::string(cp437(" ■ CONNECT On Com")) + std::to_string(s.cfg.portNumber % 10) +
                " At " + speed.rateText + "bps Successful.",
            kLightGreen + kBlinkFlag);
  ShowAtRow(s.con, 7, cp437(" ■ Notifying Remote User..."), kYellow + kBlinkFlag);
  for (const char c : std::string_view(kBanner)) s.serial.SerialSendByte(static_cast<std::uint8_t>(c));
  ShowDone(s.con, 7, cp437(" ■ Notifying Remote User..."));
  ShowAtRow(s.con, 8, cp437(" ■ Terminating Tarnwick v1.6."), kWhite + kBlinkFlag);

  CallerKind caller = CallerKind::Person;
  std::string lineSoFar;
  if (s.options.mailer) caller = WatchForMailer(s, lineSoFar);
  else PauseSeconds(s, 3);
  const bool mailer = caller != CallerKind::Person;
  s.con.TextColor(kLightGray);
  s.con.Window(1, 1, kScreenColumns, kScreenRows);
  s.con.ClrScr();
  const int exitCode = mailer ? MailerExitCode(caller) : DataCallerExitCode(s.cfg, speed.code);

  if (s.serial.LineFailed()) {
    OpenMessageArea(s.con);
    LineLostInCall(s, 3);
    return;
  }
  if (s.serial.CarrierFromReports) NoticeNoCarrier(s, lineSoFar);
  if (s.serial.SerialCarrier()) {
    // This order is what the next start relies on: log, mute state, record, port, exit.
    const std::string name = MailerName(caller);
    if (mailer)
      LogLine(s, std::string(cp437("   √ Mailer Connect At ")) + speed.rateText + "bps (" + name + ")");
    else
      LogLine(s, std::string(cp437("   √ Modem Connect At ")) + speed.rateText + "bps");
    SaveMuteState(s);
    s.stats.BbsPending = 1;
    WriteStats(s);
    HandOverAndEnd(s, SwitchState::InCall, std::string("connect ") + speed.rateText + " bps",
                   {mailer ? Handover::Mailer : Handover::Caller, 0, exitCode},
                   {speed.rateText, name});
  }
  LogLine(s, " - Carrier Lost (User Hung Up)");
  s.con.GotoXY(1, 1);
  s.con.Write(cp437(" ■ Carrier Lost... Reseting."));
  PauseSeconds(s, 3);
  CloseMessageArea(s.con);
}

void VoiceCaller(Switch& s) {
  if (!s.serial.CarrierFromReports) HintAtMissingCarrier(s);
  LogLine(s, "   * Voice Caller Detected (No Carrier Present/Failed Connection)");
  ++s.stats.VoiceCalls;
  WriteStats(s);  // the file holds today's counts as the screens show them, whatever ends us
  ShowDone(s.con, 5, cp437(" ■ Attempting Modem Connection..."));
  ShowAtRow(s.con, 6, cp437(" ■ Connection Failed..."), kLightRed + kBlinkFlag);
  ShowAtRow(s.con, 7, cp437(" ■ Ringing... Press any key to abort."), kWhite + kBlinkFlag);
  if (s.MuteMode) {
    ShowAtRow(s.con, 8, cp437(" ■ VOICE USER ON-LINE! (Failed Connection)"), kYellow + kBlinkFlag);
    s.con.TextColor(kLightGray);
  }
  LocalRing(s);
  // Row 8 may hold the longer mute message: these texts replace it whole.
  if (s.p.keyboard.KeyPressed()) {
    LogLine(s, " % Notification Interrupted (Phone Answered)");
    ShowDone(s.con, 7, cp437(" ■ Ringing... Press any key to abort."));
    ShowOverRow(s.con, 8, cp437(" ■ Interrupted.  (Phone Answered)    "), kWhite + kBlinkFlag);
    ShowOverRow(s.con, 8, cp437(" ■ Interrupted.  (Phone Answered)    "), kLightGray);
  } else {
    LogLine(s, " v Notification Failed");
    ShowDone(s.con, 7, cp437(" ■ Ringing... Press any key to abort."));
    ShowOverRow(s.con, 8, cp437(" ■ Notification Failed...             "), kWhite + kBlinkFlag);
    ShowOverRow(s.con, 8, cp437(" ■ Notification Failed... "), kLightGray);
  }
  ShowAtRow(s.con, 9, cp437(" ■ Hanging Up Phone..."), kWhite + kBlinkFlag);
  SendModemString(s.serial, s.p.clock, s.modem.HangUpString, 0);
  ShowDone(s.con, 9, cp437(" ■ Hanging Up Phone..."));
  FinishAndReturn(s);
}

}  // namespace

bool NamesASpeed(std::string_view report) {
  for (const auto& row : kConnectSpeeds)
    if (report.find(row.search) != std::string_view::npos) return true;
  return false;
}

ConnectSpeed ConnectSpeedOf(std::string_view report, int speedCode) {
  for (std::size_t i = 0; i < kConnectSpeeds.size(); ++i)
    if (report.find(kConnectSpeeds[i].search) != std::string_view::npos)
      return {static_cast<int>(i) + 1, kConnectSpeeds[i].rateText};
  const auto i = static_cast<std::size_t>(std::clamp(speedCode, 1, 6) - 1);
  return {static_cast<int>(i) + 1, kConnectSpeeds[i].rateText};
}

[[gnu::hot]] void AnswerCall(Switch& s) {
  LogLine(s, std::string("\r ^ Ring Detected at ") + TimeStamp(s));
  if (!s.callerNumber.empty()) LogLine(s, "   # Caller " + s.callerNumber);
  s.LineBuffer.clear();
  s.status.ReadyShown = false;
  ToggleReadyScreen(s);
  s.con.TextBackground(kBlack);
  OpenMessageArea(s.con);

  ShowAtRow(s.con, 3, cp437(" ■ Ring Detected."), kWhite + kBlinkFlag);
  ShowDone(s.con, 3, cp437(" ■ Ring Detected."));
  ShowAtRow(s.con, 4, cp437(" ■ Answering Phone..."), kWhite + kBlinkFlag);
  SendModemString(s.serial, s.p.clock, s.modem.AnswerString, 10);
  // Told once the answer is on its way: the state file's write must not hold up the modem.
  ReportState(s, SwitchState::Answering,
              s.callerNumber.empty() ? "ring" : "ring, caller " + s.callerNumber);
  s.callerNumber.clear();
  ShowDone(s.con, 4, cp437(" ■ Answering Phone..."));
  ShowAtRow(s.con, 5, cp437(" ■ Attempting Modem Connection..."), kWhite + kBlinkFlag);

  // The carrier wait: until the deadline second, the first carrier seen, or a key. A carrier
  // from the reports is this call's own, never one an earlier answer left standing.
  s.serial.ReportCarrier(false);
  const int deadline = (s.p.clock.Now().second + s.cfg.carrierWait) % 60;
  bool carrierSeen = false;
  for (;;) {
    const DateTime t = s.p.clock.Now();
    if (s.serial.CarrierFromReports) ReadResultCodes(s);
    if (s.serial.SerialCarrier()) carrierSeen = true;
    if (t.second == deadline || carrierSeen || s.p.keyboard.KeyPressed() || s.serial.LineFailed())
      break;
    ServiceAlive(s);
    s.p.clock.Nap();
  }
  const bool interrupted = s.p.keyboard.KeyPressed();
  const bool carrier = s.serial.SerialCarrier();

  if (s.serial.LineFailed()) {
    ShowDone(s.con, 5, cp437(" ■ Attempting Modem Connection..."));
    LineLostInCall(s, 6);
  } else if (interrupted) Interrupted(s);
  else if (carrier) DataCaller(s);
  else VoiceCaller(s);
}

}  // namespace tw
