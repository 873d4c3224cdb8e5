// The meetings are found by listing every meaning a code in 1..255 can have and keeping the
// codes with two or more; a few hundred entries, so a plain table beats cleverness.
#include "config/configured_exit_codes.h"

#include <array>
#include <csignal>
#include <cstring>
#include <map>

namespace tw {

namespace {

constexpr std::array<int, 6> kFileErrorNumbers = {2, 3, 5, 100, 101, 103};
constexpr int kLastSignal = 64;  // a shell reports a switch ended by signal N as 128 + N

// Signals whose default action stops, continues or ignores: none of them ends a process.
bool Ends(int n) {
  for (int s : {SIGCHLD, SIGCONT, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU, SIGURG, SIGWINCH})
    if (n == s) return false;
  return true;
}

std::string SignalName(int n) {
  if (const char* abbrev = sigabbrev_np(n)) return std::string("SIG") + abbrev;
  return "signal " + std::to_string(n);
}

}  // namespace

std::vector<ExitCodeMeeting> ExitCodeMeetings(const SwitchConfig& cfg) {
  std::map<int, std::vector<std::string>> meanings;
  std::map<int, bool> branch;
  auto add = [&](int code, std::string meaning, bool isBranch) {
    meanings[code].push_back(std::move(meaning));
    if (isBranch) branch[code] = true;
  };
  for (int connect = 1; connect <= static_cast<int>(kBaudValues.size()); ++connect)
    add(DataCallerExitCode(cfg, connect),
        "a caller at " + std::to_string(kBaudValues[static_cast<std::size_t>(connect - 1)]) +
            " bps",
        true);
  add(LocalLogonExitCode(cfg), "the local logon", true);
  for (int j = 1; j <= kEventCount; ++j) add(EventExitCode(cfg, j), "event " + std::to_string(j), true);
  for (int n : kFileErrorNumbers) add(n, "file error " + std::to_string(n), false);
  add(126, "a switch that could not be run", false);
  add(127, "a switch that was not found", false);
  for (int n = 1; n <= kLastSignal; ++n)
    if (Ends(n)) add(128 + n, "a switch ended by " + SignalName(n), false);

  std::vector<ExitCodeMeeting> out;
  for (auto& [code, what] : meanings)
    if (what.size() > 1 && branch[code]) out.push_back({code, std::move(what)});
  return out;
}

std::vector<std::string> ExitCodeMeetingWarning(const std::vector<ExitCodeMeeting>& meetings) {
  if (meetings.empty()) return {};
  std::vector<std::string> lines = {"Exit codes that mean more than one thing:"};
  for (const ExitCodeMeeting& m : meetings) {
    std::string line = "  " + std::to_string(m.code) + ":";
    const std::string indent(line.size() + 1, ' ');
    for (std::size_t i = 0; i < m.meanings.size(); ++i) {
      const std::string item = m.meanings[i] + (i + 1 < m.meanings.size() ? "," : "");
      if (line.size() + 1 + item.size() > 64) {
        lines.push_back(line);
        line = indent.substr(1);
      }
      line += " " + item;
    }
    lines.push_back(line);
  }
  lines.push_back("tarnwick-loop.sh tells them apart by TARNWICK.STA; a batch");
  lines.push_back("file that tests the code alone cannot.");
  return lines;
}

}  // namespace tw
