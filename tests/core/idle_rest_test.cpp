// The rests an idle switch asks the machine for: while the screen is still (the Default saver,
// or any saver on a machine without a terminal), until the whole second when the next
// clock-driven step waits, and on a machine without a terminal only for the steps that are
// more than the screen's, however far away (one rest to midnight when nothing else comes);
// the floor while a saver moves; cut short by input or a clock set anew, after which the next
// rest again ends at the due second.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "formats/stats_record.h"
#include "tests/core/switch_fixture.h"

namespace tw::test {
namespace {

using Asked = sim::SimWaiter::Asked;

sim::SimClock::Micros End(const Asked& r) { return r.at + sim::SimClock::Micros{r.ms} * 1000; }

// How far past a whole second of the clock a time is (the run starts on a whole second).
sim::SimClock::Micros PastSecond(sim::SimClock::Micros t) { return t % Sec(1); }

std::vector<Asked> Between(const std::vector<Asked>& rests, sim::SimClock::Micros from,
                           sim::SimClock::Micros to) {
  std::vector<Asked> out;
  for (const Asked& r : rests)
    if (r.at >= from && r.at < to) out.push_back(r);
  return out;
}

// Whole seconds of the run at which rests end, from a time on.
std::vector<long long> EndSeconds(const std::vector<Asked>& rests) {
  std::vector<long long> out;
  for (const Asked& r : rests) out.push_back(End(r) / Sec(1));
  return out;
}

TEST(IdleRest, AStillScreenRestsUntilTheScreenMustChangeAndAMovingSaverRestsTheFloor) {
  using Ends = std::vector<long long>;
  const struct {
    const char* name;
    int saverIndex;  // 0 Default, 3 Pong, 11 random savers
    bool screenSeen;
    bool showClock;
    bool still;
    Ends ends;  // the whole seconds at which the rests begun in 10..150 s end
  } cases[] = {
      // The ready screen comes and goes every 30 s (shown from the start), the bottom clock
      // turns with the minute, which falls on a toggle here.
      {"Default saver on a terminal", 0, true, false, true, {60, 90, 120, 150}},
      {"Pong on a terminal", 3, true, false, false, {}},
      {"random savers on a terminal", 11, true, false, false, {}},
      // Nobody sees the screen and no event is set: nothing is due before the new day, so
      // the rest after the key at 10 s (which cut the one before short) is meant to last
      // until midnight, 15 hours from the start.
      {"Pong without a terminal", 3, false, false, true, {15 * 3600}},
      {"random savers without a terminal", 11, false, false, true, {15 * 3600}},
      {"the walking clock without a terminal", 0, false, true, true, {15 * 3600}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TConfigRecord cfg = SwitchFixture::QuietConfig();
    cfg.SaverIndex = static_cast<std::uint8_t>(c.saverIndex);
    cfg.ShowClock = c.showClock;
    SwitchFixture f(Monday(9, 0), cfg);
    f.t.machine.waiter.screenSeen = c.screenSeen;
    f.t.machine.waiter.record = true;
    std::string area;  // rows 2..24 before the quit clears them
    f.t.machine.clock.Schedule(Sec(150) + Ms(500), [&] {
      for (int row = 2; row <= 24; ++row) area += f.Row(row);
    });
    // Without a terminal, the key for the next saver brings the Default saver back.
    if (!c.screenSeen) f.AltKey(Sec(10), kScanAltN);
    f.AltKey(Sec(190), kScanAltX);
    ASSERT_EQ(f.Run().exitCode, 0);
    const auto rests = Between(f.t.machine.waiter.asked, Sec(10) + Ms(1), Sec(150));
    ASSERT_FALSE(rests.empty());
    if (!c.still) {
      for (const Asked& r : rests) ASSERT_EQ(r.ms, kPassFloorMs) << "at " << r.at;
      continue;
    }
    // Each rest ends on the whole second its step waits for, and no sooner.
    for (const Asked& r : rests) EXPECT_LT(PastSecond(End(r)), Ms(10)) << "at " << r.at;
    EXPECT_EQ(EndSeconds(rests), c.ends);
    if (!c.screenSeen) {
      // Nobody sees a saver without a terminal: the area stays blank, as with Default, and
      // the configuration keeps its saver.
      EXPECT_EQ(area, std::string(23 * 80, ' '));
      EXPECT_EQ(f.t.sw->cfg.saverNumber, c.saverIndex + 1);
    }
  }
}

// On a terminal, the screen's steps still come at their seconds: the ready screen's toggle
// every 30 s, the bottom clock at the minute, and the walking clock every second while the
// ready screen is away.
TEST(IdleRest, TheScreensStepsComeAtTheirSeconds) {
  TConfigRecord cfg = SwitchFixture::QuietConfig();
  cfg.ShowClock = 1;
  SwitchFixture f(Monday(9, 0), cfg);
  f.t.machine.waiter.record = true;
  struct Seen {
    sim::SimClock::Micros at;
    std::string top, bottom;
  };
  std::vector<Seen> seen;
  for (const auto at : {Sec(29) + Ms(990), Sec(30) + Ms(20), Sec(31) + Ms(20), Sec(32) + Ms(20),
                        Sec(59) + Ms(990), Sec(60) + Ms(20), Sec(119) + Ms(990),
                        Sec(120) + Ms(20)}) {
    f.t.machine.clock.Schedule(at, [&f, &seen, at] { seen.push_back({at, f.Row(1), f.Row(25)}); });
  }
  f.AltKey(Sec(125), kScanAltX);
  ASSERT_EQ(f.Run().exitCode, 0);
  ASSERT_EQ(seen.size(), 8u);
  const auto blank = std::string(80, ' ');
  EXPECT_NE(seen[0].top, blank);  // the ready screen, shown at the start
  EXPECT_EQ(seen[1].top, blank);  // taken away at 30 s
  // The walking clock moves a column a second.
  EXPECT_NE(seen[1].bottom, seen[2].bottom);
  EXPECT_NE(seen[2].bottom, seen[3].bottom);
  EXPECT_EQ(seen[2].bottom.find_first_not_of(' '), seen[1].bottom.find_first_not_of(' ') + 1);
  EXPECT_EQ(seen[4].top, blank);
  EXPECT_NE(seen[5].top, blank);  // back at 60 s
  // The bottom clock turns at the minute.
  EXPECT_NE(seen[6].bottom.find("09:01"), std::string::npos) << seen[6].bottom;
  EXPECT_NE(seen[7].bottom.find("09:02"), std::string::npos) << seen[7].bottom;
  // With the ready screen shown, nothing moves between its steps: one rest from 60 to 90 s.
  const auto shown = Between(f.t.machine.waiter.asked, Sec(60) + Ms(30), Sec(90));
  EXPECT_TRUE(shown.empty());
}

// Without a terminal the switch rests until the second the next clock-driven step waits for:
// an event's minute, the daily shut-down's, the new day, with no rest between at the minutes
// where nothing can come. A clock set forward during a rest ends it at once.
TEST(IdleRest, WithoutATerminalTheRestsRunToTheNextDueStep) {
  const struct {
    const char* name;
    DateTime start;
    void (*configure)(TConfigRecord&);
    sim::SimClock::Micros due;  // when the step is due, from the start
    int exitCode;
    const char* logged;  // in the day's log once it fired
  } cases[] = {
      {"an event at 09:02", Monday(9, 0, 30),
       [](TConfigRecord& c) { c.Events[2] = {"XXXXXXX", "9", "2"}; }, Sec(90), 6,
       "Executing Event #3 At 09:02"},
      {"the daily shut-down at 09:05", Monday(9, 4, 20),
       [](TConfigRecord& c) {
         c.DailyShutdown = 1;
         c.ShutdownHour = "9";
         c.ShutdownMinute = "5";
       },
       Sec(40), 0, "Shut Down At 09:05"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TConfigRecord cfg = SwitchFixture::QuietConfig();
    c.configure(cfg);
    SwitchFixture f(c.start, cfg);
    f.t.machine.waiter.screenSeen = false;
    f.t.machine.waiter.record = true;
    f.AltKey(Sec(300), kScanAltX);  // not reached when the step fires
    EXPECT_EQ(f.Run().exitCode, c.exitCode);
    EXPECT_TRUE(Has(f.Log(), c.logged)) << f.Log();
    // The first rest (cut short by the modem's answer to the init string) and the one after
    // it both run to the step's minute.
    const auto rests = Between(f.t.machine.waiter.asked, 0, c.due);
    ASSERT_FALSE(rests.empty());
    EXPECT_LE(rests.size(), 2u);
    for (const Asked& r : rests) {
      EXPECT_GE(End(r), c.due) << "at " << r.at;
      EXPECT_LT(PastSecond(End(r)), Ms(10)) << "at " << r.at;
    }
    // The last rest before the step ends on its second.
    EXPECT_GE(End(rests.back()), c.due);
    EXPECT_LT(End(rests.back()), c.due + Ms(10));
  }
}

// The minute a rest without a terminal waits for is the first at which a step of the day can
// come: not an event of another weekday or one that ran today, not a shut-down switched off
// or done.
TEST(IdleRest, WithoutATerminalTheRestWaitsForTheFirstMinuteAStepCanComeAt) {
  TStatsRecord ranFirst;
  ranFirst.StatsDay = 7;
  ranFirst.EventRanToday[0] = 1;
  TStatsRecord shutDown;
  shutDown.StatsDay = 7;
  shutDown.ShutdownDone = 1;
  const struct {
    const char* name;
    void (*configure)(TConfigRecord&);
    std::optional<TStatsRecord> stats;
    long long endSecond;  // of the rest begun after the start, from 09:00:00
  } cases[] = {
      {"nothing set: midnight", [](TConfigRecord&) {}, {}, 15 * 3600},
      {"the nearer of two events", [](TConfigRecord& c) {
         c.Events[0] = {"XXXXXXX", "14", "0"};
         c.Events[4] = {"XXXXXXX", "11", "30"};
       }, {}, 2 * 3600 + 30 * 60},
      {"an event of another weekday: midnight",
       [](TConfigRecord& c) { c.Events[0] = {"X XXXXX", "10", "0"}; }, {}, 15 * 3600},
      {"an event that ran today: the next one", [](TConfigRecord& c) {
         c.Events[0] = {"XXXXXXX", "10", "0"};
         c.Events[1] = {"XXXXXXX", "12", "0"};
       }, ranFirst, 3 * 3600},
      {"an event earlier today that ran: midnight",
       [](TConfigRecord& c) { c.Events[0] = {"XXXXXXX", "8", "0"}; }, ranFirst, 15 * 3600},
      {"the shut-down", [](TConfigRecord& c) {
         c.DailyShutdown = 1;
         c.ShutdownHour = "9";
         c.ShutdownMinute = "45";
       }, {}, 45 * 60},
      {"the shut-down switched off", [](TConfigRecord& c) {
         c.DailyShutdown = 0;
         c.ShutdownHour = "9";
         c.ShutdownMinute = "45";
       }, {}, 15 * 3600},
      {"the shut-down done today", [](TConfigRecord& c) {
         c.DailyShutdown = 1;
         c.ShutdownHour = "9";
         c.ShutdownMinute = "45";
       }, shutDown, 15 * 3600},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TConfigRecord cfg = SwitchFixture::QuietConfig();
    c.configure(cfg);
    SwitchFixture f(Monday(9, 0), cfg);
    if (c.stats) f.t.dir.Write(kStatsFileName, EncodeStatsRecord(*c.stats));
    f.t.machine.waiter.screenSeen = false;
    f.t.machine.waiter.record = true;
    f.AltKey(Sec(20), kScanAltX);
    EXPECT_EQ(f.Run().exitCode, 0);
    // The last rest before the quit key (the ones before it were cut short by the modem's
    // answer to the init string) is the one that waits.
    const auto rests = Between(f.t.machine.waiter.asked, 0, Sec(20));
    ASSERT_FALSE(rests.empty());
    EXPECT_EQ(End(rests.back()) / Sec(1), c.endSecond);
    EXPECT_LT(PastSecond(End(rests.back())), Ms(10));
  }
}

TEST(IdleRest, WithoutATerminalTheNewDayAndAClockSetForwardAreSeenOnTime) {
  {
    SCOPED_TRACE("midnight");
    SwitchFixture f(Monday(23, 59, 10));
    f.t.machine.waiter.screenSeen = false;
    f.t.machine.waiter.record = true;
    int dayBefore = 0, dayAfter = 0;
    f.t.machine.clock.Schedule(Sec(49) + Ms(990), [&] { dayBefore = f.t.sw->stats.StatsDay; });
    f.t.machine.clock.Schedule(Sec(50) + Ms(20), [&] { dayAfter = f.t.sw->stats.StatsDay; });
    f.AltKey(Sec(55), kScanAltX);
    EXPECT_EQ(f.Run().exitCode, 0);
    EXPECT_EQ(dayBefore, 7);
    EXPECT_EQ(dayAfter, 8);
  }
  {
    SCOPED_TRACE("a clock set forward past an event");
    TConfigRecord cfg = SwitchFixture::QuietConfig();
    cfg.Events[0] = {"XXXXXXX", "9", "30"};
    SwitchFixture f(Monday(9, 0), cfg);
    f.t.machine.waiter.screenSeen = false;
    f.t.machine.waiter.record = true;
    // 09:00:10 becomes 09:45:10 by another's hand (a time server, the operator).
    f.t.machine.clock.ScheduleUnseen(Sec(10), [&] { f.t.machine.clock.StepWallClock(45 * 60); });
    f.AltKey(Sec(300), kScanAltX);
    EXPECT_EQ(f.Run().exitCode, 4);
    // The rest under way was meant to last until 09:30; the set ended it, and the event ran
    // in the pass right after, at 09:45, not at a minute the old rest would have reached.
    EXPECT_TRUE(Has(f.Log(), "Executing Event #1 At 09:45")) << f.Log();
    const auto rests = Between(f.t.machine.waiter.asked, 0, Sec(10));
    ASSERT_FALSE(rests.empty());
    EXPECT_EQ(End(rests.back()) / Sec(1), 30 * 60);
    EXPECT_TRUE(Between(f.t.machine.waiter.asked, Sec(10) + Ms(1), Sec(300)).empty());
  }
}

TEST(IdleRest, InputCutsTheRestShortAndTheNextEndsAtTheDueSecond) {
  const auto keyAt = Sec(5) + Ms(300);
  const auto bytesAt = Sec(8) + Ms(450);
  SwitchFixture f(Monday(9, 0));
  f.t.machine.waiter.record = true;
  f.AltKey(keyAt, kScanAltM);  // mute mode: the ready screen is drawn again
  f.modem.NoiseAt(bytesAt, "\r\nOK\r\n");
  f.AltKey(Sec(12), kScanAltX);
  ASSERT_EQ(f.Run().exitCode, 0);
  const auto& rests = f.t.machine.waiter.asked;
  for (const auto input : {keyAt, bytesAt}) {
    SCOPED_TRACE(input);
    // The rest under way when the input came was meant to last past it...
    const auto before = Between(rests, 0, input);
    ASSERT_FALSE(before.empty());
    EXPECT_GT(End(before.back()), input);
    // ...and the input ended it: the switch took it (every byte of the line, one a pass,
    // without resting between) and rested once more right after, to the second of the next
    // step of the screen (the ready screen's toggle, 30 s after the key drew it anew), so
    // the clock's steps stay on time.
    const auto after = Between(rests, input, input + Ms(1));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_GE(End(after[0]), Sec(35));
    EXPECT_LT(End(after[0]), Sec(35) + Ms(10));
  }
  EXPECT_TRUE(f.t.sw->MuteMode);
  EXPECT_TRUE(f.t.sw->LineBuffer.find("OK") != std::string::npos) << f.t.sw->LineBuffer;
}

}  // namespace
}  // namespace tw::test
