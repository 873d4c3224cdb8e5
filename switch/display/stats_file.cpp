// The statistics record, the mute carry-over and the daily log, in their exact bytes.
#include "switch/display/stats_file.h"

#include <cstdio>

namespace tw {

namespace {

constexpr std::size_t kLogEntryLimit = 80;

std::vector<std::uint8_t> Word(std::uint16_t w) {
  return {static_cast<std::uint8_t>(w & 0xFF), static_cast<std::uint8_t>(w >> 8)};
}

}  // namespace

std::vector<std::uint8_t> EncodeStatsRecord(const TStatsRecord& r) {
  std::vector<std::uint8_t> out;
  out.reserve(kStatsRecordSize);
  auto put = [&out](std::uint16_t w) {
    out.push_back(static_cast<std::uint8_t>(w & 0xFF));
    out.push_back(static_cast<std::uint8_t>(w >> 8));
  };
  put(r.StatsDay);
  put(r.DataCalls);
  put(r.VoiceCalls);
  put(r.LocalLogons);
  put(r.EventPending);
  for (std::uint16_t w : r.EventRanToday) put(w);
  put(r.PendingEvent);
  put(r.ShutdownDone);
  put(r.BbsPending);
  return out;
}

TStatsRecord DecodeStatsRecord(const std::vector<std::uint8_t>& b) {
  std::size_t at = 0;
  auto get = [&b, &at] {
    const auto w = static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
    at += 2;
    return w;
  };
  TStatsRecord r;
  r.StatsDay = get();
  r.DataCalls = get();
  r.VoiceCalls = get();
  r.LocalLogons = get();
  r.EventPending = get();
  for (auto& w : r.EventRanToday) w = get();
  r.PendingEvent = get();
  r.ShutdownDone = get();
  r.BbsPending = get();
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
  s.p.files.ReplaceAtomically(kMuteFileName, Word(s.MuteMode ? 1 : 0));
}

void RestoreMuteState(Switch& s) {
  const auto bytes = s.p.files.ReadRecord(kMuteFileName, 2);
  s.p.files.Erase(kMuteFileName);
  s.MuteMode = (bytes[0] | (bytes[1] << 8)) == 1;
}

std::string LogFileName(const DateTime& d) {
  char name[16];
  std::snprintf(name, sizeof name, "%02d%02d%02d.TWK", d.month % 100, d.day % 100, d.year % 100);
  return name;
}

std::string TimeStamp(Switch& s) {
  const DateTime t = s.p.clock.Now();
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", t.hour % 100, t.minute % 100);
  return text;
}

void LogLine(Switch& s, std::string_view entry) {
  std::string t(entry.substr(0, kLogEntryLimit));
  const std::string name = LogFileName(s.now);
  const bool created = !s.p.files.Exists(name);
  std::string out;
  if (!t.empty() && t.front() == '\r') {
    out += "\r\n";
    t.erase(0, 1);
  }
  if (!t.empty() && t.back() == '\r') {
    if (created) out += "\r\n";
    t.pop_back();
    out += "    " + t + "\r\n\r\n";
  } else {
    out += "    " + t + "\r\n";
  }
  s.p.files.Append(name, out);
}

}  // namespace tw
