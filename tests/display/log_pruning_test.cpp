// --keep-logs: the day a log's name stands for, and which files a new day's log removes.
#include "switch/display/log_pruning.h"

#include <gtest/gtest.h>

#include "tests/support/sim_run.h"

namespace tw {
namespace {

using sim::Sec;
using test::SimSwitch;

TEST(LogPruning, ALogsNameIsItsDayAcrossMonthsYearsAndTheCentury) {
  EXPECT_EQ(*LogDayNumber("030194.TWK") - *LogDayNumber("022894.TWK"), 1);
  EXPECT_EQ(*LogDayNumber("030196.TWK") - *LogDayNumber("022896.TWK"), 2);  // a leap year
  EXPECT_EQ(*LogDayNumber("010100.TWK") - *LogDayNumber("123199.TWK"), 1);  // 1999 to 2000
  EXPECT_EQ(*LogDayNumber("010180.twk") - *LogDayNumber("123179.TWK"), -36524);  // 2079 > 1980
  for (const char* other : {"TARNWICK.DAT", "0301945.TWK", "130194.TWK", "030094.TWK",
                            "0301AB.TWK", "030194.TXT", "030194TWK.", "030194.TWK~"})
    EXPECT_FALSE(LogDayNumber(other).has_value()) << other;
}

// The switch started on 7 March 1994 begins that day's log; with --keep-logs 3 the logs of
// 3 March and before go, 4 March stays, and nothing that is not a daily log is touched.
// Without the option every log stays.
TEST(LogPruning, ANewDaysLogRemovesTheLogsOlderThanTheDaysKept) {
  const std::vector<std::string> old = {"030394.TWK", "022894.twk", "123193.TWK"};
  const std::vector<std::string> kept = {"030494.TWK", "030694.TWK", "030894.TWK", "NOTES.TXT",
                                         "0303944.TWK", "TARNWICK.CFG"};
  for (int keepDays : {0, 3}) {
    SCOPED_TRACE(keepDays);
    SimSwitch t(sim::SimMachine::When(1994, 3, 7, 9, 0, 0));
    t.WriteConfig(DefaultConfig());
    t.InstallLine();
    for (const auto& name : old) t.dir.Write(name, std::string("old entry\r\n"));
    for (const auto& name : kept)
      if (name != "TARNWICK.CFG") t.dir.Write(name, std::string("entry\r\n"));
    t.sw->options.keepLogDays = keepDays;
    t.machine.keyboard.PressExtended(Sec(2), kScanAltX);
    t.Run();
    for (const auto& name : old) EXPECT_EQ(t.dir.Has(name), keepDays == 0) << name;
    for (const auto& name : kept) EXPECT_TRUE(t.dir.Has(name)) << name;
    EXPECT_TRUE(t.dir.Has("030794.TWK"));
    // Each entry also went to the supervisor's log, as written.
    ASSERT_FALSE(t.machine.stopReport.logged.empty());
    EXPECT_NE(t.dir.ReadText("030794.TWK").find(t.machine.stopReport.logged.back()),
              std::string::npos);
  }
}

}  // namespace
}  // namespace tw
