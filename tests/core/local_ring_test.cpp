// The ring for a voice caller, and the setup program's preview, on the recording speaker.
#include <gtest/gtest.h>

#include "switch/core/local_ring.h"
#include "config/text_to_number.h"
#include "switch/ring/demo_ring.h"
#include "tests/core/switch_fixture.h"

namespace tw::test {
namespace {

using sim::Tone;

// Start times of the sounding tones, in ms from the first call.
std::vector<std::pair<long, unsigned>> Sounding(const std::vector<Tone>& tones) {
  std::vector<std::pair<long, unsigned>> out;
  for (const auto& t : tones)
    if (t.hz != 0) out.emplace_back(static_cast<long>(t.at / 1000), t.hz);
  return out;
}

struct RingRig {
  explicit RingRig(TConfigRecord cfg) : t(Monday(9, 0)), s(*t.sw) {
    s.cfg = ConvertSwitchConfig(cfg);
  }
  SimSwitch t;
  Switch& s;
};

TEST(LocalRing, CountsPairsAndPauses) {
  TConfigRecord cfg = DefaultConfig();
  cfg.HangUpRings = "2";
  cfg.RingLength = "1";
  cfg.RingDelay = "300";
  cfg.RingHighTone = "0";  // the first half of every pair is silent
  RingRig rig(cfg);
  LocalRing(rig.s);
  const auto start = rig.t.machine.speaker.tones.front().at / 1000;
  std::vector<std::pair<long, unsigned>> expected;
  for (int ring = 0; ring < 3; ++ring)
    for (int pair = 0; pair < 2; ++pair) expected.emplace_back(start + ring * 500 + pair * 100 + 50, 400);
  auto got = Sounding(rig.t.machine.speaker.tones);
  for (auto& g : got) g.first = start + (g.first - start) / 10 * 10;  // to 10 ms
  EXPECT_EQ(got, expected);
  EXPECT_NEAR(static_cast<double>(rig.t.machine.clock.Elapsed()) / 1000, 3 * (200 + 300), 5);
}

TEST(LocalRing, AKeyLetsThePairAndTheRingPauseFinish) {
  TConfigRecord cfg = DefaultConfig();  // length 10, delay 2000, 5 rings
  RingRig rig(cfg);
  rig.t.machine.keyboard.Press(Ms(420), 'x');
  LocalRing(rig.s);
  // The key came during the fifth pair: that pair ends at 500 ms, then 2000 ms of pause.
  EXPECT_NEAR(static_cast<double>(rig.t.machine.clock.Elapsed()) / 1000, 2500, 5);
  EXPECT_TRUE(rig.t.machine.keyboard.KeyPressed());  // left for the main loop
}

TEST(DemoRing, TwoRingsOfExactlyLengthPairsWithoutClamping) {
  const struct {
    RingTexts texts;
    int pairsPerRing;
    long totalMs;
  } cases[] = {
      {{"500", "400", "3", "500", "5"}, 3, 300 + 500 + 300},
      {{"500", "400", "0", "500", "5"}, 0, 500},
      {{"500", "400", "-2", "-5", "5"}, 0, 0},
      {{"-1", "400", "1", "100", "5"}, 1, 100 + 100 + 100},
      {{"500", "400", "30", "9000", "5"}, 30, 3000 + 9000 + 3000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texts.length + "/" + c.texts.delay);
    sim::SimClock clock;
    sim::SimSpeaker speaker(clock);
    DemoRing(speaker, clock, c.texts);
    EXPECT_EQ(clock.Elapsed() / 1000, c.totalMs);
    const auto sounding = Sounding(speaker.tones);
    const int perPair = TextToNumber(c.texts.high) >= 19 ? 2 : 1;
    EXPECT_EQ(static_cast<int>(sounding.size()), 2 * c.pairsPerRing * perPair);
  }
}

}  // namespace
}  // namespace tw::test
