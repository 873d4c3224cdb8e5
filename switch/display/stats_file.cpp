// The statistics record, the mute carry-over and the daily log, in their exact bytes.
//
// TARNWICK.DAT and TARNWICK.NFO are replaced whole through a temporary file that is flushed
// and renamed over the old one, so a crash or power cut mid-write leaves either the old or
// the new record, never a short file that would stop every later start with run-time error
// 100. The log is only ever appended to: its entries are the sysop's record of the day.
#include "switch/display/stats_file.h"

#include <cstdio>

#include "platform/exit.h"

namespace tw {

namespace {

constexpr std::size_t kLogEntryLimit = 80;
constexpr std::size_t kMuteRecordSize = 2;
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kIndent = "    ";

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

void PutWord(std::vector<std::uint8_t>& out, std::uint16_t w) {
  out.push_back(static_cast<std::uint8_t>(w & 0xFF));
  out.push_back(static_cast<std::uint8_t>(w >> 8));
}

std::uint16_t GetWord(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

std::vector<std::uint8_t> EncodeStatsRecord(const TStatsRecord& r) {
  std::vector<std::uint8_t> out;
  out.reserve(kStatsRecordSize);
  ForEachWord(r, [&out](std::uint16_t w) { PutWord(out, w); });
  return out;
}

TStatsRecord DecodeStatsRecord(const std::vector<std::uint8_t>& b) {
  // Fewer bytes than a record is what a short read of the file means.
  if (b.size() < kStatsRecordSize) throw RuntimeError{kDiskReadError, kStatsFileName};
  TStatsRecord r;
  std::size_t at = 0;
  ForEachWord(r, [&b, &at](std::uint16_t& w) {
    w = GetWord(b, at);
    at += 2;
  });
  return r;
}

bool FileExists(Switch& s, std::string_view name) { return s.p.files.Exists(name); }

void ReadStats(Switch& s) {
  s.stats = DecodeStatsRecord(s.p.files.ReadRecord(kStatsFileName, kStatsRecordSize));
}

void WriteStats(Switch& s) {
  s.p.files.ReplaceAtomically(kStatsFileName, EncodeStatsRecord(s.stats));
}

void SaveMuteState(Switch& s) {
  std::vector<std::uint8_t> word;
  PutWord(word, s.MuteMode ? 1 : 0);
  s.p.files.ReplaceAtomically(kMuteFileName, word);
}

void RestoreMuteState(Switch& s) {
  const auto bytes = s.p.files.ReadRecord(kMuteFileName, kMuteRecordSize);
  s.p.files.Erase(kMuteFileName);
  s.MuteMode = GetWord(bytes, 0) == 1;
}

std::string LogFileName(const DateTime& d) {
  char name[16];
  std::snprintf(name, sizeof name, "%02d%02d%02d.TWK", d.month % 100, d.day % 100,
                d.year % 100);
  return name;
}

void LogAndTell(Switch& s, const std::string& trouble) {
  s.p.stopReport.Tell({trouble});
  LogLine(s, " ! " + trouble);
}

std::string TimeStamp(Switch& s) {
  const DateTime t = s.p.clock.Now();
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", t.hour % 100, t.minute % 100);
  return text;
}

void LogLine(Switch& s, std::string_view entry) {
  std::string t(entry.substr(0, kLogEntryLimit));
  // The date of the pass, so a switch running past midnight starts the new day's file.
  const std::string name = LogFileName(s.now);
  const bool created = !FileExists(s, name);
  std::string out;
  if (!t.empty() && t.front() == '\r') {
    out += kLineEnd;
    t.erase(0, 1);
  }
  const bool blankAfter = !t.empty() && t.back() == '\r';
  if (blankAfter) {
    if (created) out += kLineEnd;
    t.pop_back();
  }
  out += kIndent;
  out += t;
  out += kLineEnd;
  if (blankAfter) out += kLineEnd;
  // Appending also creates a missing file; a file that exists but cannot be read is
  // appended to rather than truncated, so no earlier entry is ever lost.
  s.p.files.Append(name, out);
}

}  // namespace tw
