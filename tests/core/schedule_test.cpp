// Resuming after an event or the BBS, the timed events, the new day and the daily shut-down.
#include <gtest/gtest.h>

#include <cstdio>

#include "formats/mute_record.h"
#include "formats/stats_record.h"
#include "tests/core/switch_fixture.h"

namespace tw::test {
namespace {

// A record for the simulated Monday. StatsDay holds the day of the month, 7 as in the log name
// 030794.TWK, so the switch takes the counts for today's and doesn't start a new day on loading
// them.
TStatsRecord Today() {
  TStatsRecord r;
  r.StatsDay = 7;
  return r;
}

// Call this before Run(): the switch learns from this record, at its start, whether it is
// returning from an event or the BBS.
void WriteStats(SwitchFixture& f, const TStatsRecord& r) {
  f.t.dir.Write(kStatsFileName, EncodeStatsRecord(r));
}

// The pending flags in the stats file tell a return from a plain start. An empty dat means no file
// at all, which must come out the same as a file with neither flag set.
TEST(Resume, FreshStartFromEventAndFromTheBbs) {
  TStatsRecord fromEvent = Today();
  fromEvent.EventPending = 1;
  fromEvent.PendingEvent = 3;
  TStatsRecord fromBbs = Today();
  fromBbs.BbsPending = 1;
  fromBbs.DataCalls = 4;
  // OffHookFor decides whether a return has to hang up first. With 3, ATH0 goes out before the
  // init string after an event and after the BBS; with 2 after an event, or 1 after the BBS, it
  // doesn't. The two starts without a pending flag send no ATH0 even with 3.
  const struct {
    const char* name;
    std::optional<TStatsRecord> dat;
    std::uint16_t offHookFor;
    const char* logEntry;
    const char* commands;  // what went to the modem before the quit
  } cases[] = {
      {"fresh", std::nullopt, 3, "\r\n    ░▒▓█ Tarnwick v1.6 Brought Up At 09:00\r\n", "ATQ0V1X4M0|"},
      {"plain restart", Today(), 3, "\r\n    ░▒▓█ Tarnwick v1.6 Brought Up At 09:00\r\n", "ATQ0V1X4M0|"},
      {"event, off hook", fromEvent, 3, "     =] Event #3 Run Complete\r\n", "ATH0|ATQ0V1X4M0|"},
      {"event, on hook", fromEvent, 2, "     =] Event #3 Run Complete\r\n", "ATQ0V1X4M0|"},
      {"bbs, off hook", fromBbs, 3, "     ═} Returning From BBS At 09:00\r\n", "ATH0|ATQ0V1X4M0|"},
      {"bbs, on hook", fromBbs, 1, "     ═} Returning From BBS At 09:00\r\n", "ATQ0V1X4M0|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TConfigRecord cfg = SwitchFixture::QuietConfig();
    cfg.OffHookFor = c.offHookFor;
    SwitchFixture f(Monday(9, 0), cfg);
    if (c.dat) WriteStats(f, *c.dat);
    f.AltKey(Sec(10), kScanAltX);
    EXPECT_EQ(f.Run().exitCode, 0);
    EXPECT_EQ(f.modem.Commands(), c.commands);
    const std::string log = f.Log();
    EXPECT_EQ(log.rfind(Cp(c.logEntry), 0), 0u) << log;  // the day's file starts with it
    // Both flags must be cleared in the file by now, or the next start would be taken for another
    // return.
    const TStatsRecord st = f.Stats();
    EXPECT_EQ(st.EventPending, 0);
    EXPECT_EQ(st.BbsPending, 0);
    EXPECT_EQ(st.StatsDay, 7);
    if (c.dat) {
      EXPECT_EQ(st.DataCalls, c.dat->DataCalls);  // today's counts carry on
    }
  }
}

// Alt-X is pressed at one second, inside the pause. The init string still goes out at two seconds
// or later, so the key neither shortens the pause nor skips the set-up of the modem.
TEST(Resume, FromAnEventShowsItsMessagesAndPauses) {
  TStatsRecord fromEvent = Today();
  fromEvent.EventPending = 1;
  fromEvent.PendingEvent = 10;
  SwitchFixture f(Monday(9, 0));
  WriteStats(f, fromEvent);
  f.t.dir.Write(kMuteFileName, std::vector<std::uint8_t>{1, 0});
  f.AltKey(Sec(1), kScanAltX);
  EXPECT_EQ(f.Run().exitCode, 0);
  // The init string goes out only after the pause of two to three seconds.
  ASSERT_EQ(f.modem.commands.size(), 2u);
  EXPECT_GE(f.modem.commands[1].at, Sec(2));
  EXPECT_LE(f.modem.commands[1].at, Sec(3) + Ms(100));
  EXPECT_FALSE(f.t.dir.Has(kMuteFileName));  // read and removed
  EXPECT_TRUE(f.t.sw->MuteMode);
}

// A sysop reads the mute state off the key line and presses Alt-M by it, so after a return
// the line must name the state carried over in TARNWICK.NFO, not the one of the start.
TEST(Resume, TheKeyLineNamesTheMuteStateCarriedOver) {
  TStatsRecord fromEvent = Today();
  fromEvent.EventPending = 1;
  fromEvent.PendingEvent = 2;
  TStatsRecord fromBbs = Today();
  fromBbs.BbsPending = 1;
  // In each row muteOnStart is the opposite of the carried byte, so a switch that went by the
  // configuration would fail. In the first row the configuration says 0 and the file 1, and the
  // line must read [On ].
  const struct {
    const char* name;
    TStatsRecord dat;
    std::uint16_t muteOnStart;
    std::uint8_t carried;
    bool mute;
  } cases[] = {
      {"bbs, muted before", fromBbs, 0, 1, true},
      {"bbs, heard before", fromBbs, 1, 0, false},
      {"event, muted before", fromEvent, 0, 1, true},
      {"event, heard before", fromEvent, 1, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TConfigRecord cfg = SwitchFixture::QuietConfig();
    cfg.MuteOnStart = c.muteOnStart;
    SwitchFixture f(Monday(9, 0), cfg);
    WriteStats(f, c.dat);
    f.t.dir.Write(kMuteFileName, std::vector<std::uint8_t>{c.carried, 0});
    std::string keyLine;
    // The row is copied while the switch is still waiting, a second before Alt-X, because quitting
    // changes the screen.
    f.t.machine.clock.Schedule(Sec(5), [&] { keyLine = f.Row(25); });  // the event's pause is over
    f.AltKey(Sec(6), kScanAltX);
    EXPECT_EQ(f.Run().exitCode, 0);
    EXPECT_EQ(f.t.sw->MuteMode, c.mute);
    EXPECT_EQ(keyLine, Cp(std::string("  ■ ALT·B Drop To BBS ■ ALT·M Mute Mode ") +
                          (c.mute ? "[On ]" : "[Off]") + " ■ ALT·X Quit To DOS ■ [09:00]     "));
  }
}

// One start of the switch with its events. Event numbers count from 1, and an event that runs ends
// the switch with its number plus 3, so event 3 gives 6. An exit code of 0 means that Alt-X ended
// the run.
struct EventCase {
  const char* name;
  DateTime start;
  std::vector<std::tuple<int, const char*, const char*, const char*>> events;  // n, days, h, m
  std::optional<TStatsRecord> dat;
  int exitCode;
  int eventRun;  // 0: none
};

TEST(Events, WhichEventRunsAndItsExitCode) {
  TStatsRecord ranThree = Today();
  ranThree.EventRanToday[2] = 1;
  // The days string has one place per weekday from Sunday on: "X XXXXX" leaves out Monday, and "
  // X" marks Tuesday alone, the places after its end counting as unmarked. Of two due events the
  // lower number goes first, not the earlier time: event 2 of 9:00 runs before event 5 of 8:00.
  const EventCase cases[] = {
      {"due since 03:00 runs in the first pass", Monday(9, 0), {{3, "XXXXXXX", "03", "00"}}, {}, 6, 3},
      {"the first of two due events", Monday(9, 0),
       {{5, "XXXXXXX", "8", "0"}, {2, "XXXXXXX", "9", "0"}}, {}, 5, 2},
      {"already ran today", Monday(9, 0), {{3, "XXXXXXX", "03", "00"}}, ranThree, 0, 0},
      {"not marked for Monday", Monday(9, 0), {{3, "X XXXXX", "03", "00"}}, {}, 0, 0},
      {"later today", Monday(9, 0), {{3, "XXXXXXX", "9", "1"}}, {}, 6, 3},
      {"marked Tuesday, run past midnight", Monday(23, 59, 50), {{1, "  X", "0", "0"}}, {}, 4, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TConfigRecord cfg = SwitchFixture::QuietConfig();
    for (const auto& [n, days, h, m] : c.events) cfg.Events[static_cast<std::size_t>(n - 1)] = {days, h, m};
    SwitchFixture f(c.start, cfg);
    if (c.dat) WriteStats(f, *c.dat);
    f.AltKey(Sec(75), kScanAltX);  // the events above due in the first minute or not at all
    EXPECT_EQ(f.Run().exitCode, c.exitCode);
    const TStatsRecord st = f.Stats();
    if (c.eventRun == 0) continue;
    EXPECT_EQ(st.EventPending, 1);
    EXPECT_EQ(st.PendingEvent, c.eventRun);
    // The mark is set before the event has run, so the restart after it doesn't find the same
    // event due again.
    EXPECT_EQ(st.EventRanToday[static_cast<std::size_t>(c.eventRun - 1)], 1);
    EXPECT_EQ(f.modem.commands.back().text, "ATH1");  // off hook before leaving
    EXPECT_TRUE(f.t.dir.Has(kMuteFileName));
  }
}

TEST(Events, AnEventRunsOncePerDayAcrossRestartsAndTheNextOneFollows) {
  TConfigRecord cfg = SwitchFixture::QuietConfig();
  cfg.Events[1] = {"XXXXXXX", "8", "0"};
  cfg.Events[4] = {"XXXXXXX", "8", "30"};
  TempDir dir;
  // Each run gets a new fixture, so the switch's files are carried from one to the next through
  // dir, as they would stay on disk between restarts.
  auto runAt = [&](DateTime when, bool quit) {
    SwitchFixture f(when, cfg);
    for (const char* name : {"TARNWICK.DAT", "TARNWICK.NFO", "030794.TWK"})
      if (dir.Has(name)) f.t.dir.Write(name, dir.Read(name));
    if (quit) f.AltKey(Sec(10), kScanAltX);
    const int code = f.Run().exitCode;
    // A file the switch removed is removed from dir too; otherwise a mute file already used up
    // would turn up again in the next run.
    for (const char* name : {"TARNWICK.DAT", "TARNWICK.NFO", "030794.TWK"})
      if (f.t.dir.Has(name)) dir.Write(name, f.t.dir.Read(name));
      else std::remove(dir.File(name).c_str());
    return code;
  };
  // Both events are due from the start, but a run ends with the first it executes. The second run
  // therefore completes event 2 and then leaves for event 5, and the third completes event 5 and
  // stays up until Alt-X.
  EXPECT_EQ(runAt(Monday(9, 0), false), 5);   // event 2
  EXPECT_EQ(runAt(Monday(9, 1), false), 8);   // event 5, after event 2 completed
  EXPECT_EQ(runAt(Monday(9, 2), true), 0);    // both ran today: nothing more
  const std::string log = dir.ReadText("030794.TWK");
  // The two lines come from different runs: the first is written on leaving, the second by the
  // next start, which adds to the same day's log.
  EXPECT_TRUE(Has(log, "     ε Executing Event #2 At 09:00\r\n     =] Event #2 Run Complete\r\n"));
  EXPECT_TRUE(Has(log, "     ε Executing Event #5 At 09:01\r\n     =] Event #5 Run Complete\r\n"));
}

// No key is pressed here; the event alone ends the run. Index 6 is event 7, hence the exit code
// 10, and a time of 0:0 is already past at 09:00.
TEST(Events, ExecutingScreenAndTiming) {
  TConfigRecord cfg = SwitchFixture::QuietConfig();
  cfg.Events[6] = {"XXXXXXX", "0", "0"};
  SwitchFixture f(Monday(9, 0), cfg);
  EXPECT_EQ(f.Run().exitCode, 10);
  EXPECT_GE(f.t.machine.clock.Elapsed(), Sec(2));  // the three-second pause before leaving
  EXPECT_TRUE(Has(f.Log(), "\r\n     ε Executing Event #7 At 09:00\r\n"));
  EXPECT_EQ(f.Row(1), std::string(80, ' '));  // the screen is cleared on the way out
}

// The record belongs to the 7th, the day the run starts on, so it is valid for two seconds. At
// midnight the counts, the shut-down mark and the event marks all go back to their defaults, and
// only StatsDay is set, to 8.
TEST(NewDay, MidnightStartsTheNewDayAndItsLog) {
  TStatsRecord yesterday = Today();
  yesterday.DataCalls = 3;
  yesterday.ShutdownDone = 1;
  yesterday.EventRanToday[0] = 1;
  SwitchFixture f(Monday(23, 59, 58));
  WriteStats(f, yesterday);
  f.AltKey(Sec(5), kScanAltX);
  EXPECT_EQ(f.Run().exitCode, 0);
  TStatsRecord expected;
  expected.StatsDay = 8;
  EXPECT_EQ(f.Stats(), expected);
  // The quit after midnight goes into Tuesday's log.
  EXPECT_TRUE(Has(f.t.dir.ReadText("030894.TWK"), "█▓▒░ Tarnwick v1.6 Quit At 00:00"));
}

// The record keeps only the day of the month, so nothing in it tells one month's 7th from
// another's, and the nine voice calls stay.
TEST(NewDay, AFileFromTheSameDayOfAnotherMonthIsTakenForToday) {
  TStatsRecord lastMonth = Today();  // day 7 of some other month
  lastMonth.VoiceCalls = 9;
  SwitchFixture f(Monday(9, 0));
  WriteStats(f, lastMonth);
  f.AltKey(Sec(2), kScanAltX);
  f.Run();
  EXPECT_EQ(f.Stats().VoiceCalls, 9);
}

// The shut-down is due from its time onwards, so 05:00 fires at a 09:00 start. It exits with 0
// just as Alt-X does; the log line and ShutdownDone tell the two apart. The 09:01 row quits at
// 09:00:30, before its time comes, and the last row is past its time but switched off.
TEST(DailyShutdown, DueTimeFiresOncePerDayAndOffNeverFires) {
  const struct {
    const char* name;
    std::uint16_t on;
    const char* hour;
    const char* minute;
    bool fires;
  } cases[] = {
      {"05:00, started 09:00", 1, "05", "00", true},
      {"09:00 exactly", 1, "9", "0", true},
      {"09:01 not yet", 1, "9", "1", false},
      {"switched off", 0, "00", "00", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TConfigRecord cfg = SwitchFixture::QuietConfig();
    cfg.DailyShutdown = c.on;
    cfg.ShutdownHour = c.hour;
    cfg.ShutdownMinute = c.minute;
    SwitchFixture f(Monday(9, 0), cfg);
    f.AltKey(Sec(30), kScanAltX);
    EXPECT_EQ(f.Run().exitCode, 0);
    EXPECT_EQ(Has(f.Log(), "█▓▒░ Tarnwick v1.6 Shut Down At 09:00\r\n\r\n"), c.fires);
    EXPECT_EQ(f.Stats().ShutdownDone, c.fires ? 1 : 0);
    if (c.fires) {
      EXPECT_TRUE(Has(f.Row(2), " ■ Thank you for using Tarnwick v1.6! "));
      EXPECT_FALSE(f.t.dir.Has(kMuteFileName));
      // Well before the Alt-X at 30 seconds, so the shut-down itself ended the run.
      EXPECT_LT(f.t.machine.clock.Elapsed(), Sec(5));
    }
  }
}

// 05:00 is long past at 09:00, so only ShutdownDone in the day's record holds the shut-down back.
// Lasting the full 20 seconds shows that the key ended the run.
TEST(DailyShutdown, ARestartTheSameDayStaysUp) {
  TConfigRecord cfg = SwitchFixture::QuietConfig();
  cfg.DailyShutdown = 1;
  cfg.ShutdownHour = "5";
  SwitchFixture f(Monday(9, 0), cfg);
  TStatsRecord done = Today();
  done.ShutdownDone = 1;
  WriteStats(f, done);
  f.AltKey(Sec(20), kScanAltX);
  EXPECT_EQ(f.Run().exitCode, 0);
  EXPECT_FALSE(Has(f.Log(), "Shut Down"));
  EXPECT_GE(f.t.machine.clock.Elapsed(), Sec(20));
}

}  // namespace
}  // namespace tw::test
