// A writer of TARNWICK.DAT killed at any moment leaves the old record or the new one, never
// a short or a mixed file: the next start must always be able to read it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>

#include <gtest/gtest.h>

#include "switch/display/stats_file.h"
#include "tests/display/display_bench.h"

namespace tw {
namespace {

using test::DisplayBench;

TStatsRecord RecordWithEveryWord(std::uint16_t w) {
  TStatsRecord r;
  r.StatsDay = r.DataCalls = r.VoiceCalls = r.LocalLogons = r.EventPending = w;
  r.EventRanToday.fill(w);
  r.PendingEvent = r.ShutdownDone = r.BbsPending = w;
  return r;
}

TEST(InterruptedWrite, AKilledWriterNeverLeavesAShortOrMixedStatsFile) {
  DisplayBench b(sim::SimMachine::When(1994, 3, 7, 9, 0, 0));
  const TStatsRecord first = RecordWithEveryWord(0x1111);
  const TStatsRecord second = RecordWithEveryWord(0x2222);
  b.s.stats = first;
  WriteStats(b.s);

  std::mt19937 random(20240607);
  std::uniform_int_distribution<int> delayMicros(0, 3000);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(25);
  int kills = 0, foundSecond = 0;
  for (; kills < 1000 && std::chrono::steady_clock::now() < deadline; ++kills) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (bool flip = false;; flip = !flip) {
        b.s.stats = flip ? second : first;
        try {
          WriteStats(b.s);
        } catch (...) {
          ::_exit(3);
        }
      }
    }
    ::usleep(static_cast<useconds_t>(delayMicros(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer failed on its own, status " << status;

    const auto bytes = b.dir.Read("TARNWICK.DAT");
    ASSERT_EQ(bytes.size(), 36u) << "after kill " << kills;
    b.s.stats = TStatsRecord{};
    ReadStats(b.s);
    ASSERT_TRUE(b.s.stats == first || b.s.stats == second) << "after kill " << kills;
    if (b.s.stats == second) ++foundSecond;
  }
  // Enough kills to land in every step of a write, even on a slow disk, and the writers
  // really did replace the file between them.
  EXPECT_GE(kills, 250);
  EXPECT_GT(foundSecond, 0);
  EXPECT_LT(foundSecond, kills);
  RecordProperty("kills", kills);
  // A killed writer's scratch file is reused by the next writer, never left to pile up.
  int leftovers = 0;
  for (const auto& entry : std::filesystem::directory_iterator(b.dir.Path()))
    if (entry.path().filename() != "TARNWICK.DAT") ++leftovers;
  EXPECT_LE(leftovers, 1);
}

}  // namespace
}  // namespace tw
