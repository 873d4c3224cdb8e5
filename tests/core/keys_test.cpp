// The operator's keys: forced events, local logon and the screen and setting toggles.
#include <gtest/gtest.h>

#include "formats/mute_record.h"
#include "formats/stats_record.h"
#include "tests/core/switch_fixture.h"

namespace tw::test {
namespace {

// The defined events all lie at 23:00 or later, so a run that starts at 09:00 and quits within
// seconds never reaches one by the clock; whatever fires was forced. Events 3 to 9 keep the quiet
// configuration's entries, which is what the undefined case with key 5 relies on.
TConfigRecord WithEvents() {
  TConfigRecord cfg = SwitchFixture::QuietConfig();
  cfg.Events[0] = {"X", "23", "0"};   // Sundays only: not today
  cfg.Events[1] = {"XXXXXXX", "23", "0"};
  cfg.Events[9] = {" X", "23", "59"};
  return cfg;
}

// A forced event ends the run with its number plus 3: event 1 gives 4, event 10, typed as 0, gives
// 13. Where nothing is forced, the later Alt-X ends it with 0.
TEST(ForceEvent, KeysAtThePrompt) {
  const struct {
    const char* name;
    std::vector<std::uint8_t> keys;  // after Alt-F
    int exitCode;
    int forced;  // 0: none
  } cases[] = {
      {"1 forces event 1, not marked for today", {'1'}, 4, 1},
      {"2 with the default rate ends with 5", {'2'}, 5, 2},
      {"0 forces event 10", {'0'}, 13, 10},
      {"a letter forces nothing", {'a'}, 0, 0},
      {"Escape forces nothing", {27}, 0, 0},
      {"Enter forces nothing", {'\r'}, 0, 0},
      {"a cursor key forces nothing and its scan code is thrown away", {0, 0x48}, 0, 0},
      {"an undefined event", {'5'}, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SwitchFixture f(Monday(9, 0), WithEvents());
    f.AltKey(Sec(2), kScanAltF);
    // All bytes of a case arrive at the same moment, so the cursor key's 0 and its scan code reach
    // the prompt as one keypress.
    for (auto k : c.keys) f.Key(Sec(3), k);
    f.AltKey(Sec(10), kScanAltX);
    EXPECT_EQ(f.Run().exitCode, c.exitCode);
    if (c.forced == 0) continue;
    const TStatsRecord st = f.Stats();
    EXPECT_EQ(st.EventPending, 1);
    EXPECT_EQ(st.PendingEvent, c.forced);
    // Forcing must not mark the event as run today, or its scheduled run later the same day would
    // be skipped. Events count from 1 and the array from 0.
    EXPECT_EQ(st.EventRanToday[static_cast<std::size_t>(c.forced - 1)], 0);
    EXPECT_TRUE(Has(f.Log(), "\r\n     ε Executing Forced Event #" + std::to_string(c.forced) +
                                 " At 09:00\r\n"));
    EXPECT_EQ(f.modem.commands.back().text, "ATH1");
  }
}

TEST(ForceEvent, UndefinedEventSaysSoForAboutThreeSeconds) {
  SwitchFixture f(Monday(9, 0), WithEvents());
  f.AltKey(Sec(2), kScanAltF);
  f.Key(Sec(3), '5');
  std::string prompt, message;
  // The prompt is read between Alt-F and the digit, the message a second after the digit, because
  // neither row can be judged once the run is over.
  f.t.machine.clock.Schedule(Sec(2) + Ms(500), [&] { prompt = f.Row(3); });
  f.t.machine.clock.Schedule(Sec(4), [&] { message = f.Row(5); });
  f.AltKey(Sec(10), kScanAltX);
  EXPECT_EQ(f.Run().exitCode, 0);
  EXPECT_TRUE(Has(prompt, " ■ Event To Force [1-9,0=10] > ")) << prompt;
  EXPECT_TRUE(Has(message, " ■ Event Not Defined.")) << message;
  EXPECT_EQ(f.t.At(2, 5).ch, ' ');  // cleared again afterwards
}

TEST(ForceEvent, AForcedEventStillRunsAtItsTimeTheSameDay) {
  TConfigRecord cfg = SwitchFixture::QuietConfig();
  cfg.Events[2] = {"XXXXXXX", "9", "1"};
  SwitchFixture f(Monday(9, 0), cfg);
  TStatsRecord forced;
  // Day 7 is the fixture's Monday, so the record counts as today's and not as one left from an
  // earlier day.
  forced.StatsDay = 7;
  forced.EventPending = 1;
  forced.PendingEvent = 3;  // back from forcing event 3
  f.t.dir.Write(kStatsFileName, EncodeStatsRecord(forced));
  // No quit key is scheduled: the run ends only when event 3 comes due at 09:01, with 3 + 3 = 6.
  EXPECT_EQ(f.Run().exitCode, 6);
  EXPECT_TRUE(Has(f.Log(), "     =] Event #3 Run Complete\r\n"));
  EXPECT_TRUE(Has(f.Log(), "     ε Executing Event #3 At 09:01\r\n"));
}

// The exit code is the rate index plus 2 plus the modifier: 1 + 2 + 0 = 3, and 5 + 2 + 240 = 247.
TEST(LocalLogon, ExitCodesCountsAndOffHook) {
  const struct {
    const char* name;
    std::uint16_t baudRate;
    const char* modifier;
    bool toggleOffHook;
    int exitCode;
  } cases[] = {
      {"defaults", 1, "0", false, 3},
      {"57600 and modifier 240", 5, "240", false, 247},
      {"Alt-L first: no off-hook command", 1, "0", true, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TConfigRecord cfg = SwitchFixture::QuietConfig();
    cfg.BaudRate = c.baudRate;
    cfg.ExitCodeModifier = c.modifier;
    SwitchFixture f(Monday(9, 0), cfg);
    if (c.toggleOffHook) f.AltKey(Sec(1), kScanAltL);
    f.AltKey(Sec(2), kScanAltB);
    EXPECT_EQ(f.Run().exitCode, c.exitCode);
    const TStatsRecord st = f.Stats();
    EXPECT_EQ(st.LocalLogons, 1);
    EXPECT_EQ(st.BbsPending, 1);
    // With the off-hook setting toggled, the init string stays the last command the modem heard.
    EXPECT_EQ(f.modem.commands.back().text, c.toggleOffHook ? "ATQ0V1X4M0" : "ATH1");
    EXPECT_TRUE(Has(f.Log(), "\r\n     £ Local Logon To BBS At 09:00\r\n"));
    EXPECT_TRUE(Has(f.Row(c.toggleOffHook ? 1 : 2), " ■ Loading BBS... Please Wait."));
    EXPECT_TRUE(f.t.dir.Has(kMuteFileName));
    EXPECT_TRUE(f.modem.dtr);
  }
}

TEST(Keys, MuteToggleShowsAtOnceAndCarriesOverToTheBbs) {
  SwitchFixture f(Monday(9, 0));
  // Mute is switched on a second before the logon, so the file written on leaving must hold the
  // new state.
  f.AltKey(Sec(1), kScanAltM);
  std::string keyLine;
  f.t.machine.clock.Schedule(Sec(1) + Ms(100), [&] { keyLine = f.Row(25); });
  f.AltKey(Sec(2), kScanAltB);
  f.Run();
  EXPECT_TRUE(Has(keyLine, " ALT·M Mute Mode [On ] ■")) << keyLine;
  EXPECT_EQ(f.t.dir.Read(kMuteFileName), (std::vector<std::uint8_t>{1, 0}));
}

// Each row is sampled a second after the step it checks, and the run is over long before the ready
// screen's own 30 s change could disturb it.
TEST(Keys, ReadyScreenToggleAndInfoScreen) {
  SwitchFixture f(Monday(9, 0));
  std::string shown, hidden, info;
  f.t.machine.clock.Schedule(Sec(1), [&] { shown = f.Row(1); });
  f.AltKey(Sec(2), kScanAltI);
  f.t.machine.clock.Schedule(Sec(3), [&] { hidden = f.Row(1); });
  f.AltKey(Sec(4), kScanAltS);
  f.t.machine.clock.Schedule(Sec(5), [&] { info = f.Row(3); });
  f.Key(Sec(6), ' ');  // closes the information screen
  f.AltKey(Sec(8), kScanAltX);
  EXPECT_EQ(f.Run().exitCode, 0);
  EXPECT_TRUE(Has(shown, " TARNWICK v1.6  Ready On Com1 At  2400bps ■ ")) << shown;
  EXPECT_EQ(hidden, std::string(80, ' '));
  EXPECT_TRUE(Has(info, " ■ Communications Port > ")) << info;
}

TEST(Keys, OtherKeysChangeNothing) {
  SwitchFixture f(Monday(9, 0));
  f.Key(Sec(1), 'q');
  f.Key(Sec(1), 0x1B);
  f.AltKey(Sec(1), 0x10);  // Alt-Q
  f.AltKey(Sec(1), 0x3B);  // F1
  f.AltKey(Sec(1), 0x48);  // Up
  f.AltKey(Sec(1), kScanAltN);
  f.AltKey(Sec(3), kScanAltX);
  EXPECT_EQ(f.Run().exitCode, 0);
  // Only the init string went out, so no key made the switch talk to the modem.
  EXPECT_EQ(f.modem.Commands(), "ATQ0V1X4M0|");
  const std::string log = f.Log();
  EXPECT_TRUE(Has(log, "Brought Up At 09:00"));
  EXPECT_TRUE(Has(log, "Quit At 09:00"));
  // Comparing the whole record with a fresh one for day 7 catches a change in any counter or
  // pending mark, not just the expected ones.
  EXPECT_EQ(f.Stats(), [] {
    TStatsRecord r;
    r.StatsDay = 7;
    return r;
  }());
}

}  // namespace
}  // namespace tw::test
