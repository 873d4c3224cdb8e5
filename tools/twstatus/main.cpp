// twstatus: where every switch on this host stands. One row a switch directory (default: the
// current one, or when it is no node, every node under it): its state and since when, today's data calls, voice calls and local logons,
// and the last entry of its daily log. Exit status 1 when a directory could not be read.
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/help_version.h"
#include "platform/option_reader.h"
#include "platform/linux/process_identity.h"
#include "tools/twstatus/node_status.h"
#include "tools/twstatus/status_output.h"

namespace {

constexpr char kUsage[] =
    "Usage: twstatus [--json] [DIR...]\n"
    "Shows each switch directory's state (waiting, answering, in a call, in an event,\n"
    "line lost, not running), since when, today's calls and the last daily log entry.\n"
    "With no DIR: the current directory, or when it is no node, every node under it.\n"
    "\n"
    "  --json         one JSON array, an object a directory, for scripts\n"
    "  -h, --help     this text\n"
    "  -V, --version  the version\n";

constexpr tw::ProgramAnswers kAnswers{"twstatus", kUsage, 2, true};

tw::DateTime Today() {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  tw::DateTime d;
  d.year = t.tm_year + 1900;
  d.month = t.tm_mon + 1;
  d.day = t.tm_mday;
  d.dayOfWeek = t.tm_wday;
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  tw::OptionTable table;
  table.options = {{"json", 0, nullptr, 0}};
  const tw::CommandLine line = tw::ReadCommandLine(argc, argv, table, [&](const tw::GivenOption&) {
    json = true;
    return std::string();
  });
  if (const auto code = tw::AnswerOptions(line.outcome, kAnswers, line.error)) return *code;
  std::vector<std::string> dirs = line.operands;
  // With no directory named: this one when it is a node, else every node right under it
  // (/var/lib/tarnwick with one directory a node).
  if (dirs.empty() && !tw::status::IsNodeDirectory(".")) dirs = tw::status::NodeDirectoriesUnder(".");
  if (dirs.empty()) dirs.push_back(".");

  const tw::DateTime today = Today();
  std::vector<tw::status::NodeStatus> nodes;
  int status = 0;
  for (const std::string& dir : dirs) {
    nodes.push_back(tw::status::ReadNodeStatus(dir, today, tw::linux_platform::SameProcessAlive));
    if (!nodes.back().problem.empty()) {
      std::fprintf(stderr, "twstatus: %s: %s\n", dir.c_str(), nodes.back().problem.c_str());
      status = 1;
    }
  }
  const std::string out = json ? tw::status::FormatJson(nodes) : tw::status::FormatTable(nodes);
  std::fputs(out.c_str(), stdout);
  return status;
}
