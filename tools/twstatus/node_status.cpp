#include "tools/twstatus/node_status.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

#include "formats/config_record.h"
#include "formats/daily_log.h"
#include "formats/stats_record.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/safe_file.h"

namespace tw::status {

namespace {

namespace fs = std::filesystem;

// Every file is read by the safe-open rules and bounded: the status file and the record are
// small, and the log is read from its end, so a huge file, a FIFO or a link to a device
// never blocks or fills memory. The sizes are far beyond what the switch writes.
constexpr std::size_t kStateFileLimit = 4096;
constexpr std::size_t kLogTailLimit = 16384;

// Names are found as the switch finds them, without regard to case.
bool ReadHead(const Files& files, const std::string& name, std::size_t limit, std::string* text,
              std::string* why = nullptr) {
  const safe_file::Status st = safe_file::ReadHead(files.PlaceOf(name), limit, text);
  if (why) *why = st.why;
  return st.Ok();
}

bool Present(const Files& files, const std::string& name) {
  std::error_code ec;
  return fs::symlink_status(files.PathOf(name), ec).type() != fs::file_type::not_found && !ec;
}

// A handed-over line is the loop script's (the switch has ended): the node lives while the
// script does, or while the program holding the call names itself (twline), even when the
// loop is gone. Otherwise the switch itself must still be there.
bool StillRunning(const StateFileRecord& r, const ProcessCheck& alive) {
  const bool holderAlive = r.pid != 0 && alive(r.pid, r.pidStart);
  switch (r.state) {
    case SwitchState::NotRunning: return false;
    case SwitchState::InCall:
    case SwitchState::InEvent:
      return holderAlive || (r.supervisor != 0 && alive(r.supervisor, r.supervisorStart));
    default: return holderAlive;
  }
}

// Today's log, or when the switch has written none today, the newest one there is: any name
// the switch takes for a daily log.
fs::path LogPath(const Files& files, const DateTime& today) {
  const fs::path todays = files.PathOf(LogFileName(today));
  std::error_code ec;
  if (fs::exists(todays, ec)) return todays;
  fs::path newest;
  fs::file_time_type newestTime{};
  for (const auto& entry : fs::directory_iterator(files.Directory(), ec)) {
    if (!LogDayNumber(entry.path().filename().string())) continue;
    const auto t = entry.last_write_time(ec);
    if (!ec && (newest.empty() || t > newestTime)) newest = entry.path(), newestTime = t;
  }
  return newest;
}

std::string LastEntryOf(const fs::path& log) {
  std::string text;
  if (log.empty()) return {};
  const std::string name = log.filename().string();
  const safe_file::Status st =
      safe_file::ReadTail({log.parent_path().string(), name, name}, kLogTailLimit, &text);
  if (!st.Ok()) return {};
  // The tail may begin inside an entry: only whole lines count, unless it is all there is.
  if (text.size() == kLogTailLimit) {
    const std::size_t first = text.find('\n');
    if (first != std::string::npos) text.erase(0, first + 1);
  }
  return Cp437ToUtf8(LastLogEntry(text));
}

// "node2" before "node10": runs of digits compare by their value.
bool CountedBefore(const std::string& a, const std::string& b) {
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = std::isdigit(static_cast<unsigned char>(a[i]));
    const bool db = std::isdigit(static_cast<unsigned char>(b[j]));
    if (da && db) {
      std::size_t ei = i, ej = j;
      while (ei < a.size() && std::isdigit(static_cast<unsigned char>(a[ei]))) ++ei;
      while (ej < b.size() && std::isdigit(static_cast<unsigned char>(b[ej]))) ++ej;
      const std::string na = a.substr(i, ei - i), nb = b.substr(j, ej - j);
      const std::size_t za = na.find_first_not_of('0'), zb = nb.find_first_not_of('0');
      const std::string va = za == std::string::npos ? "" : na.substr(za);
      const std::string vb = zb == std::string::npos ? "" : nb.substr(zb);
      if (va.size() != vb.size()) return va.size() < vb.size();
      if (va != vb) return va < vb;
      i = ei, j = ej;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j];
    ++i, ++j;
  }
  return a.size() - i < b.size() - j;
}

}  // namespace

bool IsNodeDirectory(const std::string& directory) {
  const Files files(directory);
  return Present(files, kConfigFileName) || Present(files, kStateFileName) ||
         Present(files, kStatsFileName);
}

std::vector<std::string> NodeDirectoriesUnder(const std::string& parent) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(parent, ec)) {
    std::error_code typeError;
    if (!entry.is_directory(typeError)) continue;
    const std::string name = entry.path().filename().string();
    if (IsNodeDirectory((fs::path(parent) / name).string())) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), CountedBefore);
  if (parent != ".")
    for (std::string& name : names) name = (fs::path(parent) / name).string();
  return names;
}

NodeStatus ReadNodeStatus(const std::string& directory, const DateTime& today,
                          const ProcessCheck& alive) {
  NodeStatus n;
  n.directory = directory;
  const Files files(directory);
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) {
    n.problem = "no such directory";
    return n;
  }

  std::string text;
  StateFileRecord r;
  std::string why;
  if (ReadHead(files, kStateFileName, kStateFileLimit, &text, &why)) {
    if (ParseStateFile(text, &r, &why)) {
      n.since = r.since;
      n.pid = r.pid;
      if (StillRunning(r, alive)) {
        n.state = r.state;
        n.detail = r.detail;
        if (r.state == SwitchState::InCall && r.pid != 0 && alive(r.pid, r.pidStart))
          n.holder = r.pid;
        n.speed = r.speed;
        n.mailer = r.mailer;
        n.handover = r.handover;
      }
    } else {
      n.problem = std::string(kStateFileName) + ": " + why;
    }
  } else if (!why.empty()) {
    n.problem = why;
  }

  if (ReadHead(files, kStatsFileName, kStatsRecordSize, &text) && text.size() >= kStatsRecordSize) {
    const TStatsRecord st = DecodeStatsRecord(std::vector<std::uint8_t>(text.begin(), text.end()));
    // The counters are today's only while the record is; a new day starts them at zero.
    if (st.StatsDay == today.day) {
      n.dataCalls = st.DataCalls;
      n.voiceCalls = st.VoiceCalls;
      n.localLogons = st.LocalLogons;
    }
  }
  n.lastLogEntry = LastEntryOf(LogPath(files, today));
  // A directory with none of a node's files (a mistyped path, the parent of the nodes) is
  // said to be no node, rather than shown as a node that is not running.
  if (n.problem.empty() && !IsNodeDirectory(directory))
    n.problem = std::string("not a node (no ") + kConfigFileName + ")";
  return n;
}

}  // namespace tw::status
