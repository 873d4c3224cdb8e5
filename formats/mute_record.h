// TARNWICK.NFO: whether the switch was muted when it handed the line over, carried to its
// next start, which reads the file and deletes it. One 16-bit little-endian word, 1 muted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tw {

inline constexpr const char* kMuteFileName = "TARNWICK.NFO";
inline constexpr std::size_t kMuteRecordSize = 2;

std::vector<std::uint8_t> EncodeMuteRecord(bool muted);
// The first kMuteRecordSize bytes (the caller guarantees them): muted only for a word of 1.
bool DecodeMuteRecord(const std::vector<std::uint8_t>& bytes);

}  // namespace tw
