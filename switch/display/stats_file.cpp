// The statistics record, the mute carry-over and the daily log on disk (their bytes are
// formats/stats_record.h, mute_record.h and daily_log.h).
//
// TARNWICK.DAT and TARNWICK.NFO are replaced whole through a temporary file that is flushed
// and renamed over the old one, so a crash or power cut mid-write leaves either the old or
// the new record, never a short file that would stop every later start with run-time error
// 100. The log is only ever appended to: its entries are the sysop's record of the day.
#include "switch/display/stats_file.h"

#include <cstdio>

#include "formats/daily_log.h"
#include "formats/mute_record.h"
#include "formats/stats_record.h"
#include "switch/display/log_pruning.h"

namespace tw {

bool FileExists(Switch& s, std::string_view name) { return s.p.files.Exists(name); }

void ReadStats(Switch& s) {
  s.stats = DecodeStatsRecord(s.p.files.ReadRecord(kStatsFileName, kStatsRecordSize));
}

void WriteStats(Switch& s) {
  s.p.files.ReplaceAtomically(kStatsFileName, EncodeStatsRecord(s.stats));
}

void SaveMuteState(Switch& s) {
  s.p.files.ReplaceAtomically(kMuteFileName, EncodeMuteRecord(s.MuteMode));
}

void RestoreMuteState(Switch& s) {
  const auto bytes = s.p.files.ReadRecord(kMuteFileName, kMuteRecordSize);
  s.p.files.Erase(kMuteFileName);
  s.MuteMode = DecodeMuteRecord(bytes);
}

void LogAndTell(Switch& s, const std::string& trouble) {
  s.p.stopReport.Tell({trouble});
  LogLine(s, " ! " + trouble);
}

[[gnu::hot]] std::string TimeStamp(Switch& s) {
  const DateTime t = s.p.clock.Now();
  char text[8];
  std::snprintf(text, sizeof text, "%02d:%02d", t.hour % 100, t.minute % 100);
  return text;
}

[[gnu::hot]] void LogLine(Switch& s, std::string_view entry) {
  // The date of the pass, so a switch running past midnight starts the new day's file.
  const std::string name = LogFileName(s.now);
  const bool created = !FileExists(s, name);
  const LogLineBytes line = EncodeLogEntry(entry, created);
  // A new day's log: the days too old to keep go first (--keep-logs).
  if (created) PruneDailyLogs(s.p.files, s.now, s.options.keepLogDays);
  // Appending also creates a missing file; a file that exists but cannot be read is
  // appended to rather than truncated, so no earlier entry is ever lost.
  s.p.files.Append(name, line.bytes);
  if (!line.text.empty()) s.p.stopReport.LogEntry(line.text);  // headless, the journal gets it too
}

}  // namespace tw
