/*
 * Packs the mute flag into two bytes; decoding takes a short buffer as not muted.
 */
#include "formats/mute_record.h"

namespace tw {

std::vector<std::uint8_t> EncodeMuteRecord(bool muted) { return {static_cast<std::uint8_t>(muted ? 1 : 0), 0}; }

bool DecodeMuteRecord(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= kMuteRecordSize && (bytes[0] | (bytes[1] << 8)) == 1;
}

}  // namespace tw
