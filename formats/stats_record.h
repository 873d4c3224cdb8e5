// TARNWICK.DAT: today's counters, which events ran today, whether today's shut-down has
// happened and why the switch last ended. 36 bytes, every field a 16-bit little-endian word.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tw {

inline constexpr std::size_t kStatsRecordSize = 36;
inline constexpr const char* kStatsFileName = "TARNWICK.DAT";

struct TStatsRecord {
  std::uint16_t StatsDay = 0;
  std::uint16_t DataCalls = 0;
  std::uint16_t VoiceCalls = 0;
  std::uint16_t LocalLogons = 0;
  std::uint16_t EventPending = 0;
  std::array<std::uint16_t, 10> EventRanToday{};
  std::uint16_t PendingEvent = 0;
  std::uint16_t ShutdownDone = 0;
  std::uint16_t BbsPending = 0;
  bool operator==(const TStatsRecord&) const = default;
};

std::vector<std::uint8_t> EncodeStatsRecord(const TStatsRecord& r);
// Decodes the first kStatsRecordSize bytes (the caller guarantees there are that many; words
// a shorter buffer lacks read as 0). Bytes past the record change nothing.
TStatsRecord DecodeStatsRecord(const std::vector<std::uint8_t>& bytes);

}  // namespace tw
