#include "config/switch_config.h"

#include <algorithm>

#include "config/config_fields.h"
#include "config/config_file.h"
#include "config/text_to_number.h"
#include "platform/exit.h"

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

// A number field's value as the switch keeps it: clamped to the range the field table gives,
// the one twconfig checks against.
int Clamped(const TConfigRecord& r, const char* name) {
  const ConfigField& f = *FindConfigField(name);
  return ClampSigned(r.*f.text, f.low, f.high);
}
int ClampedUnsigned(const TConfigRecord& r, const char* name) {
  const ConfigField& f = *FindConfigField(name);
  return ClampUnsignedMax(r.*f.text, f.high);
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
  const int baud = std::min<int>(r.BaudRate, FindConfigField("BaudRate")->choices.back().code);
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
  c.exitCodeModifier = Clamped(r, "ExitCodeModifier");
  // Tones: negative gives 1, 0 stays 0 (silence), above the top gives the top.
  c.ringHighTone = TextToNumber(r.RingHighTone) < 0 ? 1 : Clamped(r, "RingHighTone");
  c.ringLowTone = TextToNumber(r.RingLowTone) < 0 ? 1 : Clamped(r, "RingLowTone");
  c.ringDelay = Clamped(r, "RingDelay");
  c.hangUpRings = Clamped(r, "HangUpRings");
  c.carrierWait = Clamped(r, "CarrierWait");
  c.ringLength = Clamped(r, "RingLength");
  c.saverDelay = Clamped(r, "SaverDelay");
  c.muteOnStart = r.MuteOnStart == 1;
  c.saverNumber = r.SaverIndex + 1;
  c.showClock = r.ShowClock != 0;
  c.dailyShutdown = r.DailyShutdown != 0;
  c.offHookEvents = (r.OffHookFor & 1) != 0;
  c.offHookLocal = (r.OffHookFor & 2) != 0;
  c.shutdownHour = ClampedUnsigned(r, "ShutdownHour");
  c.shutdownMinute = ClampedUnsigned(r, "ShutdownMinute");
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

std::string ConfigUnreadableReason(const Files& files) {
  // Exists failed: reading says why (not found, no access), as the run time numbers it.
  try {
    files.ReadRecord(kConfigFileName, kConfigRecordSize);
  } catch (const RuntimeError& e) {
    return RuntimeErrorExplanation(e);
  }
  return std::string(kConfigFileName) + ": cannot be read";
}

bool ReadSwitchConfig(const Files& files, SwitchConfig* config, std::string* refusal) {
  TConfigRecord record;
  if (!ReadConfigRecord(files, record, refusal)) return false;
  *config = ConvertSwitchConfig(record);
  return true;
}

}  // namespace tw
