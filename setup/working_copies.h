// The setup program's working copies: one plain record per settings dialog, holding the
// configuration fields that dialog edits in the order of its controls, plus the two reserved
// texts that no dialog edits. The dialogs edit these, never the file; Save builds a
// TConfigRecord from them and Load fills them from one.
//
// Texts here are what the operator sees and types (UTF-8). The file holds CP437: Save
// converts each text ("?" for a character CP437 lacks) and Load converts back. A working
// copy may hold a text shorter than its field in the file (the maximum length of its input
// line); Load cuts a longer text to that capacity.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "formats/config_record.h"

namespace tw::setup {

// Capacities of the working copies in characters: the maximum lengths of the input lines.
inline constexpr std::size_t kModemStringCapacity = 40;
inline constexpr std::size_t kExitCodeModifierCapacity = 3;
inline constexpr std::size_t kPleaseWaitCapacity = 80;
inline constexpr std::size_t kToneCapacity = 5;
inline constexpr std::size_t kRingLengthCapacity = 2;
inline constexpr std::size_t kCarrierWaitCapacity = 2;
inline constexpr std::size_t kRingDelayCapacity = 4;
inline constexpr std::size_t kHangUpRingsCapacity = 2;
inline constexpr std::size_t kSaverDelayCapacity = 2;
inline constexpr std::size_t kInfoDelayCapacity = 2;
inline constexpr std::size_t kDaysCapacity = 7;
inline constexpr std::size_t kTimeCapacity = 2;  // every hour and minute

struct TCommData {
  std::uint16_t ComPort = 0;
  std::uint16_t BaudRate = 0;
  std::uint16_t Parity = 0;
  std::uint16_t DataBits = 0;
  std::uint16_t StopBits = 0;
  bool operator==(const TCommData&) const = default;
};

struct TModemStringsData {
  std::string InitString, AnswerString, OffHookString, HangUpString;
  bool operator==(const TModemStringsData&) const = default;
};

struct TRingData {
  std::string RingHighTone, RingLowTone, RingLength, CarrierWait, RingDelay, HangUpRings;
  std::uint16_t MuteOnStart = 0;
  bool operator==(const TRingData&) const = default;
};

struct TExitData {
  std::string ExitCodeModifier, PleaseWaitText;
  bool operator==(const TExitData&) const = default;
};

struct TSaverData {
  std::uint16_t SaverIndex = 0;
  std::string SaverDelay, InfoDelay;
  std::uint16_t ShowClock = 0;
  bool operator==(const TSaverData&) const = default;
};

struct TEventData {
  std::array<TEventEntry, kEventCount> Events;
  std::uint16_t DailyShutdown = 0;
  std::string ShutdownHour, ShutdownMinute;
  std::uint16_t OffHookFor = 0;
  bool operator==(const TEventData&) const = default;
};

struct WorkingCopies {
  TCommData comm;
  std::uint16_t HardwareFlow = 0;
  TModemStringsData modemStrings;
  TRingData ring;
  TExitData exit;
  TSaverData savers;
  TEventData events;
  // Not edited anywhere: kept as the file's bytes so that they go back unchanged.
  std::string Reserved1, Reserved2;
  bool operator==(const WorkingCopies&) const = default;
};

// Load's transfer: words copied, texts converted from CP437 and cut to the working capacity.
WorkingCopies CopiesFromRecord(const TConfigRecord& record);
// Save's transfer: words copied, texts converted to CP437 (each fits its field).
TConfigRecord RecordFromCopies(const WorkingCopies& copies);
// The first character of the texts that CP437 lacks (typed in a UTF-8 terminal), which the
// record cannot hold; none when every text fits.
std::optional<char32_t> FirstUnstorableCharacter(const WorkingCopies& copies);

}  // namespace tw::setup
