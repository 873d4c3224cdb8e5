// TARNWICK.CFG: one record of 478 bytes, no header. Words are 16-bit little-endian; a
// string[n] is a length byte and n character bytes (CP437), the bytes after the text
// meaning nothing. The record is encoded and decoded field by field from one table of
// offsets (config_record.cpp); nothing is ever written as a memory image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tw {

inline constexpr std::size_t kConfigRecordSize = 478;
inline constexpr std::size_t kEventEntrySize = 14;
inline constexpr int kEventCount = 10;
inline constexpr const char* kConfigFileName = "TARNWICK.CFG";

struct TEventEntry {
  std::string Days;    // string[7]: column k marks weekday k (1 = Sunday) with X or x
  std::string Hour;    // string[2]
  std::string Minute;  // string[2]
  bool operator==(const TEventEntry&) const = default;
};

struct TConfigRecord {
  std::uint16_t ComPort = 0;   // 0..3 = COM1..COM4
  std::uint16_t BaudRate = 0;  // 0..5 = 1200, 2400, 9600, 19200, 38400, 57600
  std::uint16_t Parity = 0;
  std::uint16_t DataBits = 0;
  std::uint16_t StopBits = 0;
  std::string InitString;      // string[40]
  std::string AnswerString;    // string[40]
  std::string OffHookString;   // string[40]
  std::string HangUpString;    // string[40]
  std::uint16_t HardwareFlow = 0;  // bit 0: CTS/RTS
  std::string Reserved1;       // string[5]
  std::string Reserved2;       // string[5]
  std::string ExitCodeModifier;  // string[10]
  std::string PleaseWaitText;  // string[80]
  std::string RingHighTone;    // string[5]
  std::string RingLowTone;     // string[5]
  std::string RingLength;      // string[5]
  std::string CarrierWait;     // string[5]
  std::string RingDelay;       // string[5]
  std::string HangUpRings;     // string[5]
  std::uint16_t MuteOnStart = 0;
  std::uint16_t SaverIndex = 0;  // 0..11
  std::string SaverDelay;      // string[2]
  std::string InfoDelay;       // string[2]
  std::uint16_t ShowClock = 0;
  std::uint16_t DailyShutdown = 0;
  std::string ShutdownHour;    // string[2]
  std::string ShutdownMinute;  // string[2]
  std::array<TEventEntry, kEventCount> Events;
  std::uint16_t OffHookFor = 0;  // bit 0: events, bit 1: local logon

  bool operator==(const TConfigRecord&) const = default;
};

// The record the setup program starts from and its Defaults command restores.
TConfigRecord DefaultConfig();

std::vector<std::uint8_t> EncodeConfigRecord(const TConfigRecord& record);
// Decodes the first kConfigRecordSize bytes (the caller guarantees there are that many).
// A length byte above its field's capacity is read as the full capacity.
TConfigRecord DecodeConfigRecord(const std::vector<std::uint8_t>& bytes);

}  // namespace tw
