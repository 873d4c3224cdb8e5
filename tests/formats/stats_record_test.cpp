// A TARNWICK.DAT buffer shorter than the record decodes what it holds and reads the rest as
// zero, never past its end (the sanitizer build would stop on that).
#include <gtest/gtest.h>

#include "formats/stats_record.h"

namespace tw {
namespace {

TEST(StatsRecordCodec, AShortBufferDecodesTheWordsItHoldsAndZeroForTheRest) {
  const struct {
    std::vector<std::uint8_t> bytes;
    std::uint16_t day, dataCalls, voiceCalls;
  } cases[] = {
      {{}, 0, 0, 0},
      {{0x16}, 0, 0, 0},                     // half a word is no word
      {{0x16, 0x00, 0x03}, 22, 0, 0},
      {{0x16, 0x00, 0x03, 0x01, 0x02, 0x00}, 22, 0x0103, 2},
  };
  for (const auto& c : cases) {
    const TStatsRecord r = DecodeStatsRecord(c.bytes);
    EXPECT_EQ(r.StatsDay, c.day) << c.bytes.size();
    EXPECT_EQ(r.DataCalls, c.dataCalls) << c.bytes.size();
    EXPECT_EQ(r.VoiceCalls, c.voiceCalls) << c.bytes.size();
    EXPECT_EQ(r.BbsPending, 0) << c.bytes.size();
  }
  EXPECT_EQ(EncodeStatsRecord(DecodeStatsRecord({})), std::vector<std::uint8_t>(kStatsRecordSize));
}

}  // namespace
}  // namespace tw
