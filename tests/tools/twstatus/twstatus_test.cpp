// twstatus's reading of a switch directory: which state it believes, the counters it takes
// from TARNWICK.DAT, the log entry it shows; and its two output forms.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "formats/config_record.h"
#include "formats/state_file.h"
#include "formats/stats_record.h"
#include "tests/support/temp_dir.h"
#include "tools/twstatus/node_status.h"
#include "tools/twstatus/status_output.h"

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

namespace tw::status {
namespace {

using test::TempDir;

DateTime Day(int month, int day) {
  DateTime d;
  d.year = 2026;
  d.month = month;
  d.day = day;
  return d;
}

// Processes 100 (started at tick 5) and 200 (tick 7) are alive; nothing else is.
bool Alive(long pid, long start) {
  return (pid == 100 && (start == 0 || start == 5)) || (pid == 200 && (start == 0 || start == 7));
}

TEST(StateFile, ReadsBackWhatItWrites) {
  StateFileRecord r;
  r.state = SwitchState::InCall;
  r.since = "2026-12-22 07:01:02";
  r.detail = "connect 2400 bps\nsecond line";
  r.speed = "2400";
  r.handover = Handover::Caller;
  r.exitCode = 22;
  r.pid = 100;
  r.pidStart = 5;
  r.supervisor = 200;
  r.line = "./COM1";
  const std::string text = EncodeStateFile(r);
  EXPECT_EQ(text.find("\nsecond"), std::string::npos) << "a value stays on its line";
  StateFileRecord back;
  std::string why;
  ASSERT_TRUE(ParseStateFile("# written by hand\n\nfuture_key=1\n" + text, &back, &why)) << why;
  EXPECT_EQ(back.state, SwitchState::InCall);
  EXPECT_EQ(back.detail, "connect 2400 bps second line");
  EXPECT_EQ(back.supervisor, 200);
  EXPECT_EQ(back.supervisorStart, 0);
  EXPECT_EQ(back.line, "./COM1");
  EXPECT_EQ(back.handover, Handover::Caller);
  EXPECT_EQ(back.exitCode, 22);
  EXPECT_EQ(back.event, 0);
}

// The loop script reads a handover with sed, key by key: the bytes are fixed.
TEST(StateFile, AHandoverIsWrittenAsTheLoopReadsIt) {
  StateFileRecord r;
  r.state = SwitchState::InEvent;
  r.since = "2026-12-22 07:01:02";
  r.detail = "event #3";
  r.handover = Handover::Event;
  r.event = 3;
  r.exitCode = 7;
  r.pid = 100;
  EXPECT_EQ(EncodeStateFile(r),
            "state=in-event\nsince=2026-12-22 07:01:02\ndetail=event #3\nhandover=event\n"
            "event=3\nexit=7\npid=100\n");
  r.state = SwitchState::Waiting;
  r.handover = Handover::None;
  r.event = r.exitCode = 0;
  EXPECT_EQ(EncodeStateFile(r).find("handover"), std::string::npos) << "no handover, no key";
}

TEST(StateFile, RefusesWhatNamesNoState) {
  for (const char* text : {"", "pid=5\n", "state=asleep\n", "state=waiting\npid=12x\n",
                           "state=waiting\npid=-3\n", "state=in-call\nhandover=bbs\n",
                           "state=in-call\nexit=25 \n"}) {
    SCOPED_TRACE(text);
    StateFileRecord r;
    std::string why;
    EXPECT_FALSE(ParseStateFile(text, &r, &why));
    EXPECT_FALSE(why.empty());
  }
}

TEST(NodeStatus, TheStateHoldsOnlyWhileItsProcessLives) {
  const struct {
    const char* name;
    const char* file;  // nullptr: no TARNWICK.STA
    SwitchState shown;
  } cases[] = {
      {"waiting, switch alive", "state=waiting\npid=100\npid_start=5\n", SwitchState::Waiting},
      {"waiting, switch gone", "state=waiting\npid=101\n", SwitchState::NotRunning},
      {"waiting, PID reused", "state=waiting\npid=100\npid_start=6\n", SwitchState::NotRunning},
      {"line lost, switch alive", "state=line-lost\npid=100\n", SwitchState::LineLost},
      {"in a call, loop script alive", "state=in-call\npid=101\nsupervisor=200\nsupervisor_start=7\n",
       SwitchState::InCall},
      {"in an event, loop script gone", "state=in-event\npid=101\nsupervisor=201\n",
       SwitchState::NotRunning},
      {"in a call, its holder alive and the loop script gone",
       "state=in-call\npid=100\npid_start=5\nsupervisor=201\n", SwitchState::InCall},
      {"in a call, holder and loop script gone", "state=in-call\npid=101\nsupervisor=201\n",
       SwitchState::NotRunning},
      {"stopped", "state=not-running\npid=100\n", SwitchState::NotRunning},
      {"no file", nullptr, SwitchState::NotRunning},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    dir.Write(kConfigFileName, std::string());
    if (c.file) dir.Write(kStateFileName, std::string(c.file) + "since=2026-12-22 07:00:00\n");
    const NodeStatus n = ReadNodeStatus(dir.Path(), Day(12, 22), Alive);
    EXPECT_EQ(n.state, c.shown);
    // Only a call names its holder, and only a live one.
    EXPECT_EQ(n.holder, c.shown == SwitchState::InCall && n.pid == 100 ? 100 : 0);
    EXPECT_TRUE(n.problem.empty());
    EXPECT_EQ(n.since, c.file ? "2026-12-22 07:00:00" : "");
  }
}

TEST(NodeStatus, CountersAreTodaysAndTheLogEntryTheLastOne) {
  TempDir dir;
  TStatsRecord st;
  st.StatsDay = 22;
  st.DataCalls = 3;
  st.VoiceCalls = 2;
  st.LocalLogons = 1;
  dir.Write(kStatsFileName, EncodeStatsRecord(st));
  dir.Write("122126.TWK", std::string("    old day\r\n"));
  dir.Write("122226.TWK", std::string("\r\n    \xDB\xB2\xB1\xB0 Brought Up At 07:00\r\n"
                                      "    ^ Ring Detected at 07:05\r\n\r\n"));
  NodeStatus n = ReadNodeStatus(dir.Path(), Day(12, 22), Alive);
  EXPECT_EQ(n.dataCalls, 3);
  EXPECT_EQ(n.voiceCalls, 2);
  EXPECT_EQ(n.localLogons, 1);
  EXPECT_EQ(n.lastLogEntry, "^ Ring Detected at 07:05");

  // The next day, before the switch has written anything: nothing counted yet, and the
  // newest log there is.
  n = ReadNodeStatus(dir.Path(), Day(12, 23), Alive);
  EXPECT_EQ(n.dataCalls + n.voiceCalls + n.localLogons, 0);
  EXPECT_FALSE(n.lastLogEntry.empty());
}

// The switch finds its files without regard to case (a directory copied from DOS holds
// tarnwick.sta, 122226.twk); twstatus must read the same files, and take for a daily log
// only a name the switch itself would write or prune.
TEST(NodeStatus, FilesAreFoundWithoutRegardToCaseAsTheSwitchFindsThem) {
  TempDir dir;
  TStatsRecord st;
  st.StatsDay = 22;
  st.DataCalls = 4;
  dir.Write("tarnwick.cfg", std::string());
  dir.Write("Tarnwick.Dat", EncodeStatsRecord(st));
  dir.Write("tarnwick.sta", std::string("state=waiting\npid=100\nsince=2026-12-22 07:00:00\n"));
  dir.Write("122226.twk", std::string("    ^ Ring Detected at 07:05\r\n"));
  NodeStatus n = ReadNodeStatus(dir.Path(), Day(12, 22), Alive);
  EXPECT_TRUE(n.problem.empty()) << n.problem;
  EXPECT_EQ(n.state, SwitchState::Waiting);
  EXPECT_EQ(n.since, "2026-12-22 07:00:00");
  EXPECT_EQ(n.dataCalls, 4);
  EXPECT_EQ(n.lastLogEntry, "^ Ring Detected at 07:05");

  // Another day: the newest daily log, not a newer file that only looks like one.
  dir.Write("ABCDEF.TWK", std::string("    not a log\r\n"));
  const struct timeval old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(::utimes(dir.File("122226.twk").c_str(), old), 0);
  n = ReadNodeStatus(dir.Path(), Day(12, 23), Alive);
  EXPECT_EQ(n.lastLogEntry, "^ Ring Detected at 07:05");
}

TEST(NodeStatus, AnUnreadableDirectoryIsSaid) {
  TempDir dir;
  dir.Write(kStateFileName, std::string("garbage\n"));
  EXPECT_NE(ReadNodeStatus(dir.Path(), Day(12, 22), Alive).problem.find("TARNWICK.STA"),
            std::string::npos);
  EXPECT_EQ(ReadNodeStatus(dir.File("missing"), Day(12, 22), Alive).problem, "no such directory");
  // A directory with none of a switch's files is no node, not a node that is down.
  TempDir elsewhere;
  elsewhere.Write("notes.txt", std::string("x"));
  EXPECT_EQ(ReadNodeStatus(elsewhere.Path(), Day(12, 22), Alive).problem,
            "not a node (no TARNWICK.CFG)");
}

// The nodes under a directory such as /var/lib/tarnwick: each subdirectory with a node's
// file, whatever its case, counted as a person counts; no other directory, and no file.
TEST(NodeStatus, TheNodesUnderADirectoryAreItsSubdirectoriesWithANodesFile) {
  TempDir parent;
  const struct {
    const char* directory;
    const char* file;  // nullptr: none
  } entries[] = {
      {"node10", "TARNWICK.STA"}, {"node2", "TARNWICK.DAT"}, {"node1", "TARNWICK.CFG"},
      {"dos-node", "tarnwick.cfg"}, {"logs", "notes.txt"}, {"empty", nullptr},
  };
  for (const auto& e : entries) {
    ASSERT_EQ(::mkdir(parent.File(e.directory).c_str(), 0755), 0);
    if (e.file) parent.Write(std::string(e.directory) + "/" + e.file, std::string());
  }
  parent.Write("node3", std::string());  // a file, whatever its name
  EXPECT_FALSE(IsNodeDirectory(parent.Path()));
  EXPECT_TRUE(IsNodeDirectory(parent.File("dos-node")));
  const std::string p = parent.Path() + "/";
  EXPECT_EQ(NodeDirectoriesUnder(parent.Path()),
            (std::vector<std::string>{p + "dos-node", p + "node1", p + "node2", p + "node10"}));
  EXPECT_TRUE(NodeDirectoriesUnder(parent.File("missing")).empty());
}

// Files no switch writes: a log of 20 GB (sparse), TARNWICK.STA a link to /dev/zero, FIFOs
// with nobody writing. Each is read in a child with 256 MB of address space and 5 seconds:
// bounded memory and time, the rest of the directory still shown.
TEST(NodeStatus, HugeFilesDevicesAndFifosAreReadBoundedOrRefusedAtOnce) {
  const struct {
    const char* what;
    std::function<void(const TempDir&)> plant;
  } cases[] = {
      {"a 20 GB log",
       [](const TempDir& d) {
         d.Write("122226.TWK", std::string("    ^ Ring Detected at 07:05\r\n"));
         ASSERT_EQ(::truncate(d.File("122226.TWK").c_str(), 20LL << 30), 0);
         const int fd = ::open(d.File("122226.TWK").c_str(), O_WRONLY | O_APPEND);
         ASSERT_GE(fd, 0);
         const std::string last = "\r\n    last entry\r\n";
         ASSERT_EQ(::write(fd, last.data(), last.size()), static_cast<ssize_t>(last.size()));
         ::close(fd);
       }},
      {"TARNWICK.STA a link to /dev/zero",
       [](const TempDir& d) {
         ASSERT_EQ(::symlink("/dev/zero", d.File(kStateFileName).c_str()), 0);
       }},
      {"FIFOs for every file",
       [](const TempDir& d) {
         for (const char* name : {kStateFileName, kStatsFileName, "122226.TWK"})
           ASSERT_EQ(::mkfifo(d.File(name).c_str(), 0644), 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.plant(dir);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The address-space limit stops a read that runs away at once; AddressSanitizer's
      // shadow memory cannot live under it, so there the peak size below has to tell.
      if (!kAddressSanitizer) {
        const rlimit memory{256u << 20, 256u << 20};
        ::setrlimit(RLIMIT_AS, &memory);
      }
      ::alarm(5);
      const NodeStatus n = ReadNodeStatus(dir.Path(), Day(12, 22), Alive);
      const bool hugeLog = std::string(c.what) == "a 20 GB log";
      ::_exit(n.directory == dir.Path() && (!hugeLog || n.lastLogEntry == "last entry") ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    ASSERT_EQ(::wait4(child, &status, 0, &usage), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                : "exit " + std::to_string(WEXITSTATUS(status)));
    EXPECT_LT(usage.ru_maxrss, 256L << 10) << "peak KiB";
  }
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File(kStateFileName).c_str(), 0644), 0);
  EXPECT_EQ(ReadNodeStatus(dir.Path(), Day(12, 22), Alive).problem,
            "TARNWICK.STA is a FIFO, not a regular file; not used");
}

TEST(StatusOutput, TableAlignsAndJsonEscapes) {
  NodeStatus a;
  a.directory = "node1";
  a.state = SwitchState::InCall;
  a.detail = "connect 2400 bps";
  a.since = "2026-12-22 07:01:02";
  a.dataCalls = 12;
  a.lastLogEntry = "░▒▓█ \"Up\"";
  NodeStatus b;
  b.directory = "n2";
  const std::string table = FormatTable({a, b});
  EXPECT_EQ(table,
            "DIRECTORY  STATE                         SINCE                DATA  VOICE  LOCAL  LAST LOG ENTRY\n"
            "node1      in a call (connect 2400 bps)  2026-12-22 07:01:02    12      0      0  ░▒▓█ \"Up\"\n"
            "n2         not running                                           0      0      0\n");
  const std::string json = FormatJson({a});
  EXPECT_NE(json.find("\"state\": \"in-call\""), std::string::npos);
  EXPECT_NE(json.find("\"last_log_entry\": \"░▒▓█ \\\"Up\\\"\""), std::string::npos);
  EXPECT_EQ(FormatJson({}), "[]\n");
  a.holder = 4711;
  EXPECT_NE(FormatTable({a}).find("in a call (connect 2400 bps, held by PID 4711)"),
            std::string::npos);
}

TEST(StatusOutput, AMailerCallIsNamed) {
  StateFileRecord r;
  r.state = SwitchState::InCall;
  r.detail = "connect 9600 bps";
  r.speed = "9600";
  r.mailer = "EMSI";
  r.handover = Handover::Mailer;
  StateFileRecord back;
  ASSERT_TRUE(ParseStateFile(EncodeStateFile(r), &back, nullptr));
  EXPECT_EQ(back.speed, "9600");
  EXPECT_EQ(back.mailer, "EMSI");
  NodeStatus n;
  n.directory = "node1";
  n.state = back.state;
  n.detail = back.detail;
  n.speed = back.speed;
  n.mailer = back.mailer;
  n.handover = back.handover;
  EXPECT_NE(FormatTable({n}).find("in a call (EMSI mailer, connect 9600 bps)"), std::string::npos);
  const std::string json = FormatJson({n});
  EXPECT_NE(json.find("\"speed\": \"9600\", \"mailer\": \"EMSI\", \"handover\": \"mailer\""),
            std::string::npos)
      << json;
}

}  // namespace
}  // namespace tw::status
