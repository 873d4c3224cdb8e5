// TARNWICK.DAT decoding: every word of the 36 bytes is a field, so decoding and encoding
// again must give back exactly the bytes read, and the extra bytes of a longer file must
// change nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formats/stats_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < tw::kStatsRecordSize) return 0;
  const std::vector<std::uint8_t> bytes(data, data + size);
  const tw::TStatsRecord record = tw::DecodeStatsRecord(bytes);
  const std::vector<std::uint8_t> again = tw::EncodeStatsRecord(record);
  if (again.size() != tw::kStatsRecordSize) std::abort();
  if (!std::equal(again.begin(), again.end(), bytes.begin())) std::abort();
  return 0;
}
