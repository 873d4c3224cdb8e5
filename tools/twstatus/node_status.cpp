#include "tools/twstatus/node_status.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/cp437.h"
#include "switch/display/stats_file.h"
#include "switch/display/stats_record.h"

namespace tw::status {

namespace {

namespace fs = std::filesystem;

bool ReadWhole(const fs::path& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// A handed-over line is the loop script's (the switch has ended): the node lives while the
// script does. Otherwise the switch itself must still be there.
bool StillRunning(const StateFileRecord& r, const ProcessCheck& alive) {
  switch (r.state) {
    case SwitchState::NotRunning: return false;
    case SwitchState::InCall:
    case SwitchState::InEvent: return r.supervisor != 0 && alive(r.supervisor, r.supervisorStart);
    default: return r.pid != 0 && alive(r.pid, r.pidStart);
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
  if (log.empty() || !ReadWhole(log, &text)) return {};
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
  if (ReadWhole(dir / kStateFileName, &text)) {
    if (ParseStateFile(text, &r, &why)) {
      n.since = r.since;
      n.pid = r.pid;
      if (StillRunning(r, alive)) {
        n.state = r.state;
        n.detail = r.detail;
        n.speed = r.speed;
        n.mailer = r.mailer;
      }
    } else {
      n.problem = std::string(kStateFileName) + ": " + why;
    }
  }

  if (ReadWhole(dir / kStatsFileName, &text) && text.size() >= kStatsRecordSize) {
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
