#include "config/switch_config.h"

#include <algorithm>

#include "config/text_to_number.h"
#include "platform/cp437.h"

namespace tw {

namespace {

int ClampSigned(std::string_view text, int low, int high) {
  return std::clamp<int>(TextToNumber(text), low, high);
}

// An unsigned clamp reads the 16 bits as unsigned, so a negative number counts as too large.
int ClampUnsignedMax(std::string_view text, int high) {
  const auto n = static_cast<std::uint16_t>(TextToNumber(text));
  return n > high ? high : n;
}

bool HasMark(const std::string& days) {
  return days.find_first_of("Xx") != std::string::npos;
}

}  // namespace

SwitchConfig ConvertSwitchConfig(const TConfigRecord& r) {
  SwitchConfig c;
  c.portNumber = r.ComPort + 1;
  // A BaudRate the setup program never writes reads as the fastest rate, so the exit codes
  // stay inside their table.
  const int baud = std::min<int>(r.BaudRate, 5);
  c.speedCode = baud + 1;
  c.baudValue = kBaudValues[static_cast<std::size_t>(baud)];
  // The same for the format: a number past the dialog's last choice reads as that choice.
  c.parityIndex = std::min<int>(r.Parity, 4);
  c.dataBits = r.DataBits == 0 ? 7 : 8;
  c.stopBits = r.StopBits == 0 ? 1 : 2;
  c.initString = r.InitString;
  c.answerString = r.AnswerString;
  c.offHookString = r.OffHookString;
  c.hangUpString = r.HangUpString;
  c.ctsWait = (r.HardwareFlow & 1) != 0;
  c.exitCodeModifier = ClampSigned(r.ExitCodeModifier, 0, 240);
  // Tones: negative gives 1, 0 stays 0 (silence), above 32000 gives 32000.
  c.ringHighTone = TextToNumber(r.RingHighTone) < 0 ? 1 : ClampSigned(r.RingHighTone, 0, 32000);
  c.ringLowTone = TextToNumber(r.RingLowTone) < 0 ? 1 : ClampSigned(r.RingLowTone, 0, 32000);
  c.ringDelay = ClampSigned(r.RingDelay, 100, 5000);
  c.hangUpRings = ClampSigned(r.HangUpRings, 2, 20);
  c.carrierWait = ClampSigned(r.CarrierWait, 1, 40);
  c.ringLength = ClampSigned(r.RingLength, 1, 20);
  c.saverDelay = ClampSigned(r.SaverDelay, 10, 59);
  c.muteOnStart = r.MuteOnStart == 1;
  c.saverNumber = r.SaverIndex + 1;
  c.showClock = r.ShowClock != 0;
  c.dailyShutdown = r.DailyShutdown != 0;
  c.offHookEvents = (r.OffHookFor & 1) != 0;
  c.offHookLocal = (r.OffHookFor & 2) != 0;
  c.shutdownHour = ClampUnsignedMax(r.ShutdownHour, 23);
  c.shutdownMinute = ClampUnsignedMax(r.ShutdownMinute, 59);
  for (std::size_t i = 0; i < c.events.size(); ++i) {
    const TEventEntry& e = r.Events[i];
    SwitchEvent& ev = c.events[i];
    if (!HasMark(e.Days)) continue;  // no marked day: the event never runs, its time unread
    ev.hour = ClampUnsignedMax(e.Hour, 23);
    ev.minute = ClampUnsignedMax(e.Minute, 59);
    for (std::size_t k = 0; k < 7 && k < e.Days.size(); ++k)
      ev.dayMarks[k] = e.Days[k] == 'X' || e.Days[k] == 'x';
  }
  return c;
}

SwitchConfig LoadSwitchConfig(Platform& p) {
  TConfigRecord record;
  std::string why;
  if (!ReadConfigRecord(p.files, record, &why)) {
    Console& con = p.console;
    con.TextColor(kLightGray);
    con.TextBackground(kBlack);
    con.ClrScr();
    con.WriteLn();
    con.TextColor(kLightRed);
    const std::string error(cp437(" ■ Tarnwick v1.5 configuration file error! ■ Please run TWSETUP.EXE ■ "));
    con.WriteLn(error);
    con.TextColor(kLightGray);
    con.WriteLn();
    if (!why.empty()) con.WriteLn("  " + why);
    p.stopReport.Tell(why.empty() ? std::vector<std::string>{error}
                                  : std::vector<std::string>{error, why});
    throw ProgramExit{0};
  }
  return ConvertSwitchConfig(record);
}

}  // namespace tw
