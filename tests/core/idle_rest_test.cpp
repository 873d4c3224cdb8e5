// The rests an idle switch asks the machine for: until the next whole second while the screen
// is still (the Default saver, or any saver on a machine without a terminal), the floor while a
// saver moves, and cut short by input, after which the next rest again ends at the second.
#include <gtest/gtest.h>

#include <vector>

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

TEST(IdleRest, AStillScreenRestsToTheNextSecondAndAMovingSaverRestsTheFloor) {
  const struct {
    const char* name;
    int saverIndex;  // 0 Default, 3 Pong, 11 random savers
    bool screenSeen;
    bool still;
  } cases[] = {
      {"Default saver on a terminal", 0, true, true},
      {"Pong on a terminal", 3, true, false},
      {"random savers on a terminal", 11, true, false},
      {"Pong without a terminal", 3, false, true},
      {"random savers without a terminal", 11, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TConfigRecord cfg = SwitchFixture::QuietConfig();
    cfg.SaverIndex = static_cast<std::uint8_t>(c.saverIndex);
    SwitchFixture f(Monday(9, 0), cfg);
    f.t.machine.waiter.screenSeen = c.screenSeen;
    f.t.machine.waiter.record = true;
    std::string area;  // rows 2..24 before the quit clears them
    f.t.machine.clock.Schedule(Sec(19) + Ms(500), [&] {
      for (int row = 2; row <= 24; ++row) area += f.Row(row);
    });
    // Without a terminal, the key for the next saver brings the Default saver back.
    if (!c.screenSeen) f.AltKey(Sec(10), kScanAltN);
    f.AltKey(Sec(20), kScanAltX);
    ASSERT_EQ(f.Run().exitCode, 0);
    const auto rests = Between(f.t.machine.waiter.asked, Sec(2), Sec(19));
    ASSERT_FALSE(rests.empty());
    if (c.still) {
      // About one rest a second, each ending just after a whole second, when the clock's
      // steps can be due (the key cuts one short).
      EXPECT_LE(rests.size(), 19u);
      for (const Asked& r : rests) {
        if (r.at > Sec(10) && r.at < Sec(10) + Ms(1)) continue;  // after the key
        EXPECT_GE(r.ms, 980u) << "at " << r.at;
        EXPECT_LT(PastSecond(End(r)), Ms(10)) << "at " << r.at;
      }
      // Nobody sees a saver without a terminal: the area stays blank, as with Default, and
      // the configuration keeps its saver.
      EXPECT_EQ(area, std::string(23 * 80, ' '));
      EXPECT_EQ(f.t.sw->cfg.saverNumber, c.saverIndex + 1);
    } else {
      for (const Asked& r : rests) ASSERT_EQ(r.ms, kPassFloorMs) << "at " << r.at;
    }
  }
}

TEST(IdleRest, InputCutsTheRestShortAndTheNextEndsAtTheSecond) {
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
    const auto before = Between(rests, input - Sec(1), input);
    ASSERT_FALSE(before.empty());
    EXPECT_GT(End(before.back()), input);
    // ...and the input ended it: the switch took it (every byte of the line, one a pass,
    // without resting between) and rested once more right after, to the next whole second
    // only, so the clock's steps stay on time.
    const auto after = Between(rests, input, input + Ms(1));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_LT(after[0].ms, 1000u - 250u);
    EXPECT_LT(PastSecond(End(after[0])), Ms(10));
  }
  EXPECT_TRUE(f.t.sw->MuteMode);
  EXPECT_TRUE(f.t.sw->LineBuffer.find("OK") != std::string::npos) << f.t.sw->LineBuffer;
}

}  // namespace
}  // namespace tw::test
