// A sick modem on the line: one that never raises CTS, one that sends XOFF and nothing else
// while its carrier stays up, one that floods the line with a megabyte of noise. Through
// each the switch keeps its screen alive, answers the next ring at once and holds no more
// memory at the end of the trouble than at its start.
#include <gtest/gtest.h>

#include <random>

#include "platform/sim/sim_modem.h"
#include "tests/core/allocation_count.h"
#include "tests/core/switch_fixture.h"

namespace tw::test {
namespace {

// A megabyte of line noise, XON and XOFF among it, but no capital letter, so no ring report
// can hide in it.
std::string Noise(std::size_t n) {
  std::mt19937 random(1994);
  std::string bytes;
  bytes.reserve(n);
  while (bytes.size() < n) {
    const auto b = static_cast<char>(random() & 0xFF);
    if (b < 'A' || b > 'Z') bytes += b;
  }
  return bytes;
}

enum class Trouble { kNoCts, kXoffOnly, kNoise };

struct Case {
  const char* name;
  Trouble trouble;
};

TEST(HostileLine, TheSwitchStaysUpAnswersTheNextRingAndStaysFlat) {
  const Case cases[] = {
      {"CTS never raised", Trouble::kNoCts},
      {"XOFF and nothing else, carrier up", Trouble::kXoffOnly},
      {"a megabyte of noise", Trouble::kNoise},
  };
  constexpr auto kTroubleFrom = Sec(5), kTroubleUntil = Sec(125), kRing = Sec(130);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TConfigRecord cfg = DefaultConfig();
    cfg.SaverIndex = 3;  // Pong, which never stands still, to see the screen move
    cfg.HardwareFlow = c.trouble == Trouble::kNoCts ? 1 : 0;
    cfg.CarrierWait = "2";
    cfg.RingLength = "1";
    SimSwitch t(Monday(9, 0, 30));
    t.machine.clock.limit = Sec(3600);
    t.WriteConfig(cfg);
    sim::SimModem& modem = sim::InstallModem(t.machine);

    switch (c.trouble) {
      case Trouble::kNoCts:
        modem.lines.cts = false;  // from power-on to the end
        break;
      case Trouble::kXoffOnly:
        modem.lines.dcd = true;
        modem.XoffAt(Ms(1));
        t.machine.clock.Schedule(kTroubleUntil, [&modem] { modem.lines.dcd = false; });
        break;
      case Trouble::kNoise: {
        // At about a megabit a second: 1 KiB every 10 ms for ten seconds and more.
        const std::string noise = Noise(1 << 20);
        for (std::size_t at = 0; at < noise.size(); at += 1024)
          modem.NoiseAt(kTroubleFrom + Ms(10) * static_cast<std::int64_t>(at / 1024),
                        noise.substr(at, 1024));
        break;
      }
    }
    modem.RingsAt(kRing, 1);
    t.machine.keyboard.PressExtended(kRing + Sec(40), kScanAltX);

    // Samples during the trouble: live heap blocks and the whole screen.
    std::vector<std::int64_t> live;
    std::vector<std::string> screens;
    for (auto at = kTroubleFrom + Sec(15); at <= kTroubleUntil; at += Sec(20))
      t.machine.clock.Schedule(at, [&] {
        live.push_back(LiveAllocations());
        std::string all;
        for (int row = 1; row <= kScreenRows; ++row) all += t.Row(row);
        screens.push_back(all);
      });

    const RunResult r = t.Run();
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.runtimeError, 0);
    ASSERT_EQ(modem.answeredAt.size(), 1u) << modem.Commands();
    EXPECT_GE(modem.answeredAt[0], kRing);
    EXPECT_LT(modem.answeredAt[0], kRing + Sec(1)) << "the answer waited on the sick line";

    ASSERT_GE(live.size(), 5u);
    EXPECT_LE(live.back() - live.front(), 16) << "heap blocks grew during the trouble";
    // The saver moved between every two samples: the loop kept going.
    for (std::size_t i = 1; i < screens.size(); ++i)
      EXPECT_NE(screens[i], screens[i - 1]) << "the screen stood still, sample " << i;
  }
}

}  // namespace
}  // namespace tw::test
