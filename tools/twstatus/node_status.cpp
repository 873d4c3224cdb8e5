#include "tools/twstatus/node_status.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/cp437.h"
#include "platform/safe_file.h"
#include "switch/display/stats_file.h"
#include "switch/display/stats_record.h"

namespace tw::status {

namespace {

namespace fs = std::filesystem;

// Every file is read by the safe-open rules and bounded: the status file and the record are
// small, and the log is read from its end, so a huge file, a FIFO or a link to a device
// never blocks or fills memory. The sizes are far beyond what the switch writes.
constexpr std::size_t kStateFileLimit = 4096;
constexpr std::size_t kLogTailLimit = 16384;

bool ReadHead(const fs::path& dir, const std::string& name, std::size_t limit, std::string* text,
              std::string* why = nullptr) {
  const safe_file::Status st = safe_file::ReadHead({dir.string(), name, name}, limit, text);
  if (why) *why = st.why;
  return st.Ok();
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

// Today's log, or when the switch has written none today, the newest one there is.
fs::path LogPath(const fs::path& dir, const DateTime& today) {
  const fs::path todays = dir / LogFileName(today);
  std::error_code ec;
  if (fs::exists(todays, ec)) return todays;
  fs::path newest;
  fs::file_time_type newestTime{};
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.size() != 10 || name.substr(6) != ".TWK") continue;
    const auto t = entry.last_write_time(ec);
    if (!ec && (newest.empty() || t > newestTime)) newest = entry.path(), newestTime = t;
  }
  return newest;
}

std::string LastLogEntry(const fs::path& log) {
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
  std::size_t end = text.size();
  while (end > 0) {
    std::size_t begin = text.rfind('\n', end - 1);
    begin = begin == std::string::npos ? 0 : begin + 1;
    std::string line = text.substr(begin, end - begin);
    end = begin == 0 ? 0 : begin - 1;
    const std::size_t first = line.find_first_not_of(" \r\n");
    if (first == std::string::npos) continue;
    const std::size_t last = line.find_last_not_of(" \r\n");
    return Cp437ToUtf8(line.substr(first, last - first + 1));
  }
  return {};
}

}  // namespace

NodeStatus ReadNodeStatus(const std::string& directory, const DateTime& today,
                          const ProcessCheck& alive) {
  NodeStatus n;
  n.directory = directory;
  const fs::path dir(directory);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    n.problem = "no such directory";
    return n;
  }

  std::string text;
  StateFileRecord r;
  std::string why;
  if (ReadHead(dir, kStateFileName, kStateFileLimit, &text, &why)) {
    if (ParseStateFile(text, &r, &why)) {
      n.since = r.since;
      n.pid = r.pid;
      if (StillRunning(r, alive)) {
        n.state = r.state;
        n.detail = r.detail;
        if (r.state == SwitchState::InCall && r.pid != 0 && alive(r.pid, r.pidStart))
          n.holder = r.pid;
      }
    } else {
      n.problem = std::string(kStateFileName) + ": " + why;
    }
  } else if (!why.empty()) {
    n.problem = why;
  }

  if (ReadHead(dir, kStatsFileName, kStatsRecordSize, &text) && text.size() >= kStatsRecordSize) {
    const TStatsRecord st = DecodeStatsRecord(std::vector<std::uint8_t>(text.begin(), text.end()));
    // The counters are today's only while the record is; a new day starts them at zero.
    if (st.StatsDay == today.day) {
      n.dataCalls = st.DataCalls;
      n.voiceCalls = st.VoiceCalls;
      n.localLogons = st.LocalLogons;
    }
  }
  n.lastLogEntry = LastLogEntry(LogPath(dir, today));
  return n;
}

}  // namespace tw::status
