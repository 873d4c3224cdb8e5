/*
 * Converts the statistics record to and from its 36 bytes, low byte first. ForEachWord visits 5 +
 * 10 + 3 = 18 words and fixes their order for both directions, so reordering its calls would still
 * round-trip but misread files already written.
 */
#include "formats/stats_record.h"

namespace tw {

namespace {

// The record's words in file order; encoding and decoding walk the same list.
template <typename Record, typename Visit>
void ForEachWord(Record& r, Visit visit) {
  visit(r.StatsDay);
  visit(r.DataCalls);
  visit(r.VoiceCalls);
  visit(r.LocalLogons);
  visit(r.EventPending);
  for (auto& w : r.EventRanToday) visit(w);
  visit(r.PendingEvent);
  visit(r.ShutdownDone);
  visit(r.BbsPending);
}

}  // namespace

std::vector<std::uint8_t> EncodeStatsRecord(const TStatsRecord& r) {
  std::vector<std::uint8_t> out;
  out.reserve(kStatsRecordSize);
  ForEachWord(r, [&out](std::uint16_t w) {
    out.push_back(static_cast<std::uint8_t>(w & 0xFF));
    out.push_back(static_cast<std::uint8_t>(w >> 8));
  });
  return out;
}

TStatsRecord DecodeStatsRecord(const std::vector<std::uint8_t>& b) {
  TStatsRecord r;
  std::size_t at = 0;
  ForEachWord(r, [&b, &at](std::uint16_t& w) {
    // Both bytes must be present: with 35 bytes the last word, at 34, reads as 0.
    w = at + 1 < b.size() ? static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)) : 0;
    at += 2;
  });
  return r;
}

}  // namespace tw
