// Hostile files: a disk that fills up, and a TARNWICK.CFG of random bytes of every length.
// A full disk ends the switch with run-time error 101 through the end-of-program chain (the
// port closed with DTR still up, the cursor back); a random record is a clear message or a
// clamped load, and a short one is run-time error 100, never anything worse.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <cstdio>
#include <random>

#include "platform/cp437.h"
#include "tests/support/sim_run.h"

namespace tw {
namespace {

using sim::Sec;
using test::SimSwitch;

DateTime Monday9() { return sim::SimMachine::When(1994, 3, 7, 9, 0, 0); }

// Writes a file as large as the filesystem holds, so the next write of any size fails.
void FillUp(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  const std::string block(512, 'x');
  while (std::fwrite(block.data(), 1, block.size(), f) == block.size()) {
  }
  for (int i = 0; i < 512 && std::fputc('x', f) != EOF; ++i) {
  }
  std::fclose(f);
}

// A small tmpfs mounted over the machine's directory for as long as the test runs.
class SmallDisk {
 public:
  explicit SmallDisk(const std::string& dir) : dir_(dir) {
    mounted_ = ::mount("tarnwick-test", dir.c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }

 private:
  std::string dir_;
  bool mounted_ = false;
};

TEST(DiskFull, EndsTheSwitchWithRunTimeError101AndTheChainRun) {
  const struct {
    const char* when;
    bool fullAtStart;  // else the disk fills while the switch waits, before midnight's new
                       // record and new log, which need room that a few bytes more in a
                       // block already held do not
  } cases[] = {{"full at start", true}, {"fills before midnight", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    SimSwitch t(c.fullAtStart ? Monday9() : sim::SimMachine::When(1994, 3, 7, 23, 59, 0));
    SmallDisk disk(t.dir.Path());
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small filesystem here: " << std::strerror(errno);
    t.WriteConfig(DefaultConfig());
    auto line = t.InstallLine();
    const std::string filler = t.dir.File("FILLER");
    if (c.fullAtStart) FillUp(filler);
    else t.machine.clock.Schedule(Sec(20), [&] { FillUp(filler); });
    line->ReceiveAt(Sec(30), "\r\nRING\r\n");
    t.machine.keyboard.PressExtended(Sec(120), kScanAltX);

    const auto r = t.Run();
    EXPECT_EQ(r.runtimeError, 101);
    EXPECT_EQ(r.exitCode, 101);
    EXPECT_TRUE(line->closed);
    EXPECT_TRUE(line->dtr);
    EXPECT_TRUE(t.machine.screen.cursorShape.Visible());
    if (!c.fullAtStart) {
      // What was written before the disk filled is whole.
      EXPECT_EQ(t.dir.Read("TARNWICK.DAT").size(), 36u);
    }
  }
}

// A directory where TARNWICK.CFG or TARNWICK.DAT should be is a file that cannot be opened,
// not a short record: the configuration error (251) for the one, and for the other the fresh
// record that the start then cannot write (access denied), with the chain run.
TEST(DirectoryForAFile, IsAFileThatCannotBeOpened) {
  const struct {
    const char* name;
    int runtimeError;
    int exitCode;
  } cases[] = {{"TARNWICK.CFG", 0, 251}, {"TARNWICK.DAT", 5, 5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimSwitch t(Monday9());
    if (std::string(c.name) != "TARNWICK.CFG") t.WriteConfig(DefaultConfig());
    ASSERT_EQ(::mkdir(t.dir.File(c.name).c_str(), 0755), 0);
    auto line = t.InstallLine();
    t.machine.keyboard.PressExtended(Sec(20), kScanAltX);
    const auto r = t.Run();
    EXPECT_EQ(r.runtimeError, c.runtimeError);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_TRUE(t.machine.screen.cursorShape.Visible());
    if (c.runtimeError == 0) {
      EXPECT_NE(t.Row(2).find("configuration file error!"), std::string::npos) << t.Row(2);
      EXPECT_EQ(t.machine.lines.opens, 0);
    } else {
      EXPECT_TRUE(line->closed);
    }
  }
}

TEST(RandomConfig, EveryLengthFrom0To600IsAMessageOrAClampedLoad) {
  std::mt19937 random(478);
  int loaded = 0, refused = 0;
  for (std::size_t length = 0; length <= 600; ++length) {
    SCOPED_TRACE(length);
    std::vector<std::uint8_t> bytes(length);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    // Every other record gets a real port, so the load goes on past the port check and
    // the clamped values meet the main loop.
    if (length >= 2 && length % 2 == 0) {
      bytes[0] = static_cast<std::uint8_t>(random() % 4);
      bytes[1] = 0;
    }
    SimSwitch t(Monday9());
    t.machine.clock.limit = Sec(600);
    t.dir.Write("TARNWICK.CFG", bytes);
    auto line = t.InstallLine();
    t.machine.keyboard.PressExtended(Sec(20), kScanAltX);
    const auto r = t.Run();
    EXPECT_TRUE(t.machine.screen.cursorShape.Visible());
    if (length < 478) {
      EXPECT_EQ(r.runtimeError, 100);
      continue;
    }
    EXPECT_EQ(r.runtimeError, 0);
    EXPECT_GE(r.exitCode, 0);
    EXPECT_LE(r.exitCode, 255);
    if (t.machine.lines.opens == 0) {
      ++refused;
      EXPECT_NE(t.Row(1).find("Error Initializing Communications"), std::string::npos);
    } else {
      ++loaded;
      EXPECT_EQ(t.dir.Read("TARNWICK.DAT").size(), 36u);
      EXPECT_TRUE(line->closed);
    }
  }
  // Both ways were taken, or the table proved less than it claims.
  EXPECT_GT(loaded, 0);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace tw
