// The switch's working values, made from TARNWICK.CFG once at start-up. Numeric texts are
// converted with TextToNumber and clamped; nothing the file holds can make the switch open
// a port other than COM1..COM4 or leave an exit code outside one byte.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "formats/config_record.h"
#include "platform/files.h"

namespace tw {

struct SwitchEvent {
  std::array<bool, 7> dayMarks{};  // index 0 = Sunday .. 6 = Saturday
  int hour = 0;
  int minute = 0;
  bool Defined() const {
    for (bool m : dayMarks)
      if (m) return true;
    return false;
  }
  bool MarkedFor(int dayOfWeek) const { return dayMarks[static_cast<std::size_t>(dayOfWeek)]; }
};

struct SwitchConfig {
  int portNumber = 1;       // ComPort + 1
  int speedCode = 2;        // BaudRate + 1, 1..6
  unsigned baudValue = 2400;
  // The line's character format (set on the line only with --line-settings).
  int parityIndex = 0;      // Parity, 0..4 = None, Even, Odd, Mark, Space
  int dataBits = 8;         // DataBits 0 = 7, 1 = 8
  int stopBits = 1;         // StopBits 0 = 1, 1 = 2
  std::string initString, answerString, offHookString, hangUpString;  // as configured
  bool ctsWait = false;     // HardwareFlow bit 0: wait for CTS before each byte
  int exitCodeModifier = 0; // 0..240
  int ringHighTone = 500, ringLowTone = 400;  // 0..32000 Hz
  int ringLength = 10;      // 1..20
  int carrierWait = 10;     // 1..40 s
  int ringDelay = 2000;     // 100..5000 ms
  int hangUpRings = 5;      // 2..20
  bool muteOnStart = false;
  int saverNumber = 12;     // SaverIndex + 1
  int saverDelay = 30;      // 10..59 s
  bool showClock = false;
  bool dailyShutdown = false;
  int shutdownHour = 0, shutdownMinute = 0;
  std::array<SwitchEvent, kEventCount> events{};
  bool offHookEvents = true, offHookLocal = true;
};

// The conversions and clamps of the load.
SwitchConfig ConvertSwitchConfig(const TConfigRecord& record);

// The rates the configuration's BaudRate numbers stand for.
inline constexpr std::array<unsigned, 6> kBaudValues = {1200, 2400, 9600, 19200, 38400, 57600};

// Reads TARNWICK.CFG and converts it into *config. False when the file cannot be opened
// (missing, no access), with the safe-open rules' reason in *refusal when they refused it;
// a short file throws run-time error 100. What the switch does then is its own affair.
bool ReadSwitchConfig(const Files& files, SwitchConfig* config, std::string* refusal);

// Why TARNWICK.CFG cannot be opened, in one line ("TARNWICK.CFG: file not found"), for a
// file ReadSwitchConfig found unreadable without a refusal.
std::string ConfigUnreadableReason(const Files& files);

}  // namespace tw
