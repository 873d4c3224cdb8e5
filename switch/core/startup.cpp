// Start-up in its fixed order, the end-of-program handler and the quit sequence.
#include "switch/core/startup.h"

#include "platform/cp437.h"
#include "switch/core/exit_codes.h"
#include "switch/core/load_config.h"
#include "switch/core/main_loop.h"
#include "switch/core/service_report.h"
#include "switch/display/stats_file.h"
#include "tarnwick_version.h"

namespace tw {

namespace {

constexpr std::uint32_t kTicksPerDay = 1572480;
constexpr std::uint32_t kMotorWaitTicks = 91;  // about five seconds

void ResetWorkingState(Switch& s) {
  TStatsRecord& st = s.stats;
  const std::uint16_t pendingEvent = st.PendingEvent;  // kept across the reset
  st = TStatsRecord{};
  st.StatsDay = static_cast<std::uint16_t>(s.now.day);
  st.PendingEvent = pendingEvent;
  s.QuitRequested = false;
  s.status.ReadyShown = false;
  s.status.ClockColumn = 1;
  s.MuteMode = s.cfg.muteOnStart;
  s.saver.SaverNumber = s.cfg.saverNumber;
  s.saver.SaverDelay = s.cfg.saverDelay;
  s.saver.RandomSaverMode = s.cfg.saverNumber == 12;
}

void QuitSequence(Switch& s) {
  LogLine(s, std::string(cp437("\r█▓▒░ Tarnwick v1.6 Quit At ")) + TimeStamp(s) + "\r");
  s.con.TextColor(kLightGray);
  s.con.TextBackground(kBlack);
  s.con.ClrScr();
  s.con.WriteLn();
  s.con.WriteLn(cp437(" ■ Thank you for using Tarnwick v1.6! "));
  s.con.WriteLn();
  throw ProgramExit{kQuitExitCode};
}

// A switch stopped by its supervisor (or a sysop's kill) says so in the log, while it still
// has the port. A log that cannot be written must not turn the stop into another exit.
void LogStopBySignal(Switch& s, int signal) {
  try {
    LogLine(s, std::string(" ! Tarnwick v") + ShortVersion() + " Stopped By Signal " +
                   std::to_string(signal) + " At " + TimeStamp(s));
  } catch (...) {
  }
}

}  // namespace

std::string ShortVersion() {
  // "1.6.0" is v1.6, as the switch names itself everywhere else.
  const std::string full = kTarnwickVersion;
  const std::size_t first = full.find('.');
  const std::size_t second = first == std::string::npos ? first : full.find('.', first + 1);
  return full.substr(0, second);
}

void WaitDiskMotor(Clock& clock) {
  if ((clock.DiskMotorStatus() & 0x0F) == 0) return;
  std::uint32_t deadline = clock.BiosTicks() + kMotorWaitTicks;
  if (deadline > kTicksPerDay) deadline -= kTicksPerDay;
  while ((clock.DiskMotorStatus() & 0x0F) != 0) {
    if (clock.BiosTicks() >= deadline) return;
    clock.Nap();
  }
}

void InitSwitch(Switch& s) {
  // Screen output goes through the console, character by character, as through the BIOS.
  s.now = s.p.clock.Now();
  s.cfg = LoadSwitchConfig(s.p);
  ResetWorkingState(s);
  s.modem = MakeModemCommands(s.cfg);
}

void RestoreOnExit(Switch& s) {
  s.serial.SerialClose();
  CursorNormal(s.con);
}

void EndSwitch(Switch& s, int exitCode) {
  s.serial.SerialClose();
  throw ProgramExit{exitCode & 0xFF};
}

void PauseSeconds(Switch& s, int n) {
  const int target = (s.p.clock.Now().second + n) % 60;
  while (s.p.clock.Now().second != target) {
    ServiceAlive(s);
    s.p.clock.Nap();
  }
}

void SwitchMain(Switch& s) {
  WaitDiskMotor(s.p.clock);
  s.serial.Start(s.p.exitChain);
  s.p.exitChain.Push([&s] { RestoreOnExit(s); });
  s.con.TextMode();
  s.con.TextColor(kLightGray);
  s.con.TextBackground(kBlack);
  CursorHidden(s.con);
  InitSwitch(s);
  s.con.ClrScr();
  const DateTime t = s.p.clock.Now();
  s.random.Seed(s.fixedSeed ? s.fixedSeed
                            : static_cast<std::uint64_t>(((t.hour * 60 + t.minute) * 60 + t.second) *
                                                             100 + t.hundredths));
  s.serial.CtsWait = s.cfg.ctsWait;
  s.serial.CarrierFromReports = s.options.carrierFromReports;
  if (s.options.lineSettings)
    s.serial.Settings = LineSettings{s.cfg.baudValue,
                                     static_cast<LineSettings::Parity>(s.cfg.parityIndex),
                                     s.cfg.dataBits, s.cfg.stopBits};
  if (!s.serial.SerialOpen(s.cfg.portNumber)) {
    std::vector<std::string> error{
        std::string(cp437(" ■ Error Initializing Communications!  Please Run TWSETUP.EXE."))};
    // The reason, for the sysop who has to mend it.
    if (!s.serial.OpenError().empty()) error.push_back("   " + Utf8ToCp437(s.serial.OpenError()));
    s.con.TextColor(kLightRed);
    s.con.WriteLn(error[0]);
    s.con.TextColor(kLightGray);
    s.con.TextBackground(kBlack);
    if (error.size() > 1) s.con.WriteLn(error[1]);
    const bool held = s.serial.OpenHeld();
    const std::string why = std::string(held ? "the line is held by another program: "
                                             : "the line cannot be opened: ") +
                            Utf8ToCp437(s.serial.OpenError());
    s.p.stopReport.Tell({"tarnwick: " + why});
    s.p.service.Status(why);  // not "in a call" from the switch before, while the loop retries
    throw ProgramExit{held ? kLineHeldExitCode : kLineUnopenableExitCode};
  }
  if (const std::string notice = s.p.lines.TakeNotice(); !notice.empty()) LogAndTell(s, notice);
  try {
    MainLoop(s);
  } catch (const SignalExit& e) {
    LogStopBySignal(s, e.signal);
    throw;
  }
  QuitSequence(s);
}

}  // namespace tw
