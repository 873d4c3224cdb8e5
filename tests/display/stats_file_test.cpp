// TARNWICK.DAT and TARNWICK.NFO: exact bytes, short and long files, and files that cannot
// be written.
#include "switch/display/stats_file.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "tests/display/display_bench.h"

namespace tw {
namespace {

using test::DisplayBench;

DateTime Monday() { return sim::SimMachine::When(1994, 3, 7, 9, 0, 0); }

// A record whose every word differs in both bytes from every other, so a field read from
// or written to the wrong offset, or a byte order mistake, shows.
TStatsRecord DistinctRecord() {
  TStatsRecord r;
  r.StatsDay = 0x011F;
  r.DataCalls = 0x0203;
  r.VoiceCalls = 0x0405;
  r.LocalLogons = 0x0607;
  r.EventPending = 0x0809;
  for (std::size_t i = 0; i < r.EventRanToday.size(); ++i)
    r.EventRanToday[i] = static_cast<std::uint16_t>(0x1011 + 0x0202 * i);
  r.PendingEvent = 0x4041;
  r.ShutdownDone = 0x5051;
  r.BbsPending = 0x6061;
  return r;
}

TEST(StatsFile, EveryFieldSitsAtItsOffsetLittleEndianAndReadsBack) {
  DisplayBench b(Monday());
  b.s.stats = DistinctRecord();
  WriteStats(b.s);

  const auto bytes = b.dir.Read("TARNWICK.DAT");
  ASSERT_EQ(bytes.size(), 36u);
  const struct {
    std::size_t offset;
    std::uint16_t value;
  } fields[] = {
      {0, 0x011F},  {2, 0x0203},  {4, 0x0405},  {6, 0x0607},  {8, 0x0809},
      {10, 0x1011}, {12, 0x1213}, {14, 0x1415}, {16, 0x1617}, {18, 0x1819},
      {20, 0x1A1B}, {22, 0x1C1D}, {24, 0x1E1F}, {26, 0x2021}, {28, 0x2223},
      {30, 0x4041}, {32, 0x5051}, {34, 0x6061},
  };
  for (const auto& f : fields) {
    EXPECT_EQ(bytes[f.offset], f.value & 0xFF) << "offset " << f.offset;
    EXPECT_EQ(bytes[f.offset + 1], f.value >> 8) << "offset " << f.offset;
  }

  b.s.stats = TStatsRecord{};
  ReadStats(b.s);
  EXPECT_EQ(b.s.stats, DistinctRecord());
}

TEST(StatsFile, AShortFileIsRunTimeError100AndLeavesTheWorkingCopyAlone) {
  for (std::size_t size : {0u, 10u, 35u}) {
    DisplayBench b(Monday());
    b.dir.Write("TARNWICK.DAT", std::vector<std::uint8_t>(size, 0x01));
    b.s.stats = DistinctRecord();
    try {
      ReadStats(b.s);
      ADD_FAILURE() << size << " bytes read without an error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.number, 100) << size << " bytes";
    }
    EXPECT_EQ(b.s.stats, DistinctRecord());
  }
}

TEST(StatsFile, ALongerFileIsReadFromItsFirst36BytesAndCutBackByTheNextWrite) {
  DisplayBench b(Monday());
  auto bytes = EncodeStatsRecord(DistinctRecord());
  bytes.insert(bytes.end(), 14, 0xEE);
  b.dir.Write("TARNWICK.DAT", bytes);

  ReadStats(b.s);
  EXPECT_EQ(b.s.stats, DistinctRecord());
  b.s.stats.DataCalls = 9;
  WriteStats(b.s);
  const auto after = b.dir.Read("TARNWICK.DAT");
  EXPECT_EQ(after, EncodeStatsRecord(b.s.stats));
  EXPECT_EQ(after.size(), 36u);
}

TEST(StatsFile, AFileWithALowerCaseNameIsTheSameFile) {
  DisplayBench b(Monday());
  b.dir.Write("tarnwick.dat", EncodeStatsRecord(DistinctRecord()));
  EXPECT_TRUE(FileExists(b.s, "TARNWICK.DAT"));
  ReadStats(b.s);
  EXPECT_EQ(b.s.stats, DistinctRecord());
}

TEST(MuteFile, RestoreSetsMuteOnlyForAWordOfOneAndDeletesTheFile) {
  const struct {
    std::vector<std::uint8_t> bytes;
    bool mute;
  } cases[] = {
      {{1, 0}, true},
      {{2, 0}, false},
      {{0, 0}, false},
      {{1, 1}, false},     // 257: the high byte counts
      {{1, 0, 7}, true},   // only the first word is read
  };
  for (const auto& c : cases) {
    DisplayBench b(Monday());
    b.dir.Write("TARNWICK.NFO", c.bytes);
    b.s.MuteMode = !c.mute;
    RestoreMuteState(b.s);
    EXPECT_EQ(b.s.MuteMode, c.mute) << "first byte " << int(c.bytes[0]);
    EXPECT_FALSE(b.dir.Has("TARNWICK.NFO"));
    EXPECT_FALSE(FileExists(b.s, "TARNWICK.NFO"));
  }
}

TEST(MuteFile, SaveWritesOneWordAndReplacesWhatWasThere) {
  for (bool mute : {true, false}) {
    DisplayBench b(Monday());
    b.dir.Write("TARNWICK.NFO", std::vector<std::uint8_t>{9, 9, 9, 9});
    b.s.MuteMode = mute;
    SaveMuteState(b.s);
    const std::vector<std::uint8_t> word = {static_cast<std::uint8_t>(mute ? 1 : 0), 0};
    EXPECT_EQ(b.dir.Read("TARNWICK.NFO"), word);
    b.s.MuteMode = !mute;
    RestoreMuteState(b.s);
    EXPECT_EQ(b.s.MuteMode, mute);
  }
}

int RunTimeErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.number;
  }
  return 0;
}

TEST(MuteFile, AOneByteOrMissingFileIsARunTimeError) {
  DisplayBench b(Monday());
  b.dir.Write("TARNWICK.NFO", std::vector<std::uint8_t>{1});
  EXPECT_EQ(RunTimeErrorOf([&] { RestoreMuteState(b.s); }), 100);
  ::unlink(b.dir.File("TARNWICK.NFO").c_str());
  EXPECT_EQ(RunTimeErrorOf([&] { RestoreMuteState(b.s); }), 2);
}

// Every file the switch writes, with the call that writes it.
struct Writer {
  const char* name;
  std::function<void(Switch&)> write;
};
const Writer kWriters[] = {
    {"TARNWICK.DAT", [](Switch& s) { WriteStats(s); }},
    {"TARNWICK.NFO", [](Switch& s) { SaveMuteState(s); }},
    {"030794.TWK", [](Switch& s) { LogLine(s, "entry"); }},
};

// A directory where the file should be: no user, root included, can write it.
TEST(StatsFile, FilesThatCannotBeWrittenEndWithTheirRunTimeError) {
  for (const auto& w : kWriters) {
    DisplayBench b(Monday());
    ASSERT_EQ(::mkdir(b.dir.File(w.name).c_str(), 0755), 0);
    EXPECT_EQ(RunTimeErrorOf([&] { w.write(b.s); }), 5) << w.name;
  }
}

TEST(StatsFile, AReadOnlyFileIsAccessDeniedAndKeepsItsRecord) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes read-only files";
  for (const auto& w : kWriters) {
    DisplayBench b(Monday());
    const std::vector<std::uint8_t> old(36, 0x42);
    b.dir.Write(w.name, old);
    ASSERT_EQ(::chmod(b.dir.File(w.name).c_str(), 0444), 0);
    EXPECT_EQ(RunTimeErrorOf([&] { w.write(b.s); }), 5) << w.name;
    EXPECT_EQ(b.dir.Read(w.name), old) << w.name;
  }
}

// The sysop keeps the records elsewhere through links (a RAM disk, a shared directory) and
// private: every write goes through the link and keeps the file's mode. The mute file's
// deletion on resume removes the name, the link, and never the file a link names.
TEST(StatsFile, TheRecordsStayWhereAndAsTheSysopKeepsThem) {
  DisplayBench b(Monday());
  ASSERT_EQ(::mkdir(b.dir.File("real").c_str(), 0755), 0);
  for (const char* name : {"TARNWICK.DAT", "TARNWICK.NFO"}) {
    b.dir.Write(std::string("real/") + name, std::vector<std::uint8_t>(36, 0));
    ASSERT_EQ(::chmod(b.dir.File(std::string("real/") + name).c_str(), 0600), 0);
    ASSERT_EQ(::symlink((std::string("real/") + name).c_str(), b.dir.File(name).c_str()), 0);
  }
  const auto isLink = [&](const char* name) {
    struct stat st{};
    return ::lstat(b.dir.File(name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
  };
  const auto modeOf = [&](const std::string& name) {
    struct stat st{};
    EXPECT_EQ(::stat(b.dir.File(name).c_str(), &st), 0) << name;
    return st.st_mode & 07777;
  };
  b.s.stats = DistinctRecord();
  WriteStats(b.s);
  EXPECT_EQ(b.dir.Read("real/TARNWICK.DAT"), EncodeStatsRecord(DistinctRecord()));
  EXPECT_TRUE(isLink("TARNWICK.DAT"));
  EXPECT_EQ(modeOf("real/TARNWICK.DAT"), 0600u);

  b.s.MuteMode = true;
  SaveMuteState(b.s);
  EXPECT_EQ(b.dir.Read("real/TARNWICK.NFO"), (std::vector<std::uint8_t>{1, 0}));
  EXPECT_EQ(modeOf("real/TARNWICK.NFO"), 0600u);
  RestoreMuteState(b.s);
  EXPECT_FALSE(b.dir.Has("TARNWICK.NFO"));
  EXPECT_FALSE(isLink("TARNWICK.NFO"));
  EXPECT_EQ(b.dir.Read("real/TARNWICK.NFO"), (std::vector<std::uint8_t>{1, 0}));
}

// Room for only a few more bytes in any file (as on a full disk): writes fail with EFBIG.
class RoomFor {
 public:
  explicit RoomFor(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldSignal_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit r = old_;
    r.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &r);
  }
  ~RoomFor() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    ::signal(SIGXFSZ, oldSignal_);
  }

 private:
  rlimit old_{};
  sighandler_t oldSignal_;
};

// A write that fails part-way is run-time error 101 and leaves the file as it was: the
// old record whole (no temporary left), the log without a half entry.
TEST(StatsFile, AFailedWriteIsRunTimeError101AndLeavesTheOldFileWhole) {
  for (const auto& w : kWriters) {
    DisplayBench b(Monday());
    const std::vector<std::uint8_t> old(36, 0x42);
    b.dir.Write(w.name, old);
    const bool log = w.name == std::string("030794.TWK");
    int error = 0;
    {
      // A few bytes of the new record or entry fit, the rest does not.
      const RoomFor room(log ? old.size() + 3 : 1);
      error = RunTimeErrorOf([&] { w.write(b.s); });
    }
    EXPECT_EQ(error, 101) << w.name;
    EXPECT_EQ(b.dir.Read(w.name), old) << w.name;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(b.dir.Path()))
      files += entry.path().filename() != "030794.TWK" || log;
    EXPECT_EQ(files, 1) << w.name << ": a temporary file was left";
  }
}

TEST(FileExistsTest, TrueOnlyForAFileThatOpensForReading) {
  DisplayBench b(Monday());
  EXPECT_FALSE(FileExists(b.s, "TARNWICK.DAT"));
  b.dir.Write("TARNWICK.DAT", std::string());
  EXPECT_TRUE(FileExists(b.s, "TARNWICK.DAT"));  // even an empty one
  // A directory opens for reading here but holds no record: no file, as on DOS.
  ASSERT_EQ(::mkdir(b.dir.File("TARNWICK.NFO").c_str(), 0755), 0);
  EXPECT_FALSE(FileExists(b.s, "TARNWICK.NFO"));
  if (::geteuid() != 0) {
    ASSERT_EQ(::chmod(b.dir.File("TARNWICK.DAT").c_str(), 0), 0);
    EXPECT_FALSE(FileExists(b.s, "TARNWICK.DAT"));
  }
}

}  // namespace
}  // namespace tw
