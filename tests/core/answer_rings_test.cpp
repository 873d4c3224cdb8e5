// --answer-rings and caller ID, with the simulated Hayes modem on the line: which ring report
// the switch answers on, a caller who gives up first, and the caller's number in the log.
#include <gtest/gtest.h>

#include <optional>

#include "platform/cp437.h"
#include "platform/sim/sim_modem.h"
#include "tests/core/switch_fixture.h"
#include "tests/support/sim_run.h"

namespace tw::test {
namespace {

struct Ringing {
  SimSwitch t{Monday(9, 0)};
  sim::SimModem& modem;

  Ringing(int answerRings, const char* initString = "ATQ0V1X4M0")
      : modem(sim::InstallModem(t.machine)) {
    TConfigRecord cfg = SwitchFixture::QuietConfig();
    cfg.InitString = initString;
    cfg.CarrierWait = "2";
    cfg.RingLength = "1";
    t.WriteConfig(cfg);
    t.sw->options.answerRings = answerRings;
    t.machine.clock.limit = Sec(3600);
  }
  std::string Log() const { return t.dir.Has("030794.TWK") ? t.dir.ReadText("030794.TWK") : ""; }
};

TEST(AnswerRings, AnswersOnTheNthRingOfACall) {
  const struct {
    int answerRings;
    int rings;
    std::optional<int> answeredOnRing;  // 1-based; none: left ringing
  } cases[] = {
      {1, 1, 1}, {2, 3, 2}, {3, 5, 3},
      {3, 2, std::nullopt},  // the caller gave up after two rings
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answerRings);
    Ringing r(c.answerRings);
    const auto first = Sec(5), every = Sec(6);
    r.modem.RingsAt(first, c.rings, every);
    r.t.machine.keyboard.PressExtended(Sec(120), kScanAltX);
    EXPECT_EQ(r.t.Run().exitCode, 0);
    if (!c.answeredOnRing) {
      EXPECT_TRUE(r.modem.answeredAt.empty());
      EXPECT_EQ(r.Log().find("Ring Detected"), std::string::npos);
      continue;
    }
    ASSERT_FALSE(r.modem.answeredAt.empty());
    const auto ringAt = first + every * (*c.answeredOnRing - 1);
    EXPECT_GT(r.modem.answeredAt[0], ringAt);
    EXPECT_LT(r.modem.answeredAt[0], ringAt + Sec(1));
  }
}

TEST(AnswerRings, RingsOfAnEarlierCallDoNotCount) {
  // One ring, then a new call 30 s later: with two rings wanted, the second call's second
  // ring is the one answered, not its first.
  Ringing r(2);
  r.modem.RingAt(Sec(5));
  r.modem.RingsAt(Sec(35), 2, Sec(6));
  r.t.machine.keyboard.PressExtended(Sec(120), kScanAltX);
  r.t.Run();
  ASSERT_EQ(r.modem.answeredAt.size(), 1u);
  EXPECT_GT(r.modem.answeredAt[0], Sec(41));
}

TEST(AnswerRings, CallerIdReachesTheLog) {
  const struct {
    const char* name;
    int answerRings;
    const char* initString;
    const char* nameLine;  // the modem's NAME report, when it gives one
    bool logged;
  } cases[] = {
      {"on, second ring", 2, "ATQ0V1X4M0+VCID=1", nullptr, true},
      {"on, other command form", 3, "AT#CID=1", nullptr, true},
      {"a name that holds ING is no ring", 2, "AT+VCID=1", "\r\nNAME = BRINGHAM\r\n", true},
      {"off in the modem", 2, "ATQ0V1X4M0", nullptr, false},
      {"answered on the first ring, before the report", 1, "AT+VCID=1", nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ringing r(c.answerRings, c.initString);
    r.modem.callerNumber = "203.0.113.5:51234";
    if (c.nameLine) r.modem.NoiseAt(Sec(7), c.nameLine);
    r.modem.RingsAt(Sec(5), c.answerRings + 1, Sec(6));
    r.t.machine.keyboard.PressExtended(Sec(120), kScanAltX);
    r.t.Run();
    ASSERT_FALSE(r.modem.answeredAt.empty());
    const auto ringAt = Sec(5) + Sec(6) * (c.answerRings - 1);
    EXPECT_GT(r.modem.answeredAt[0], ringAt);
    EXPECT_LT(r.modem.answeredAt[0], ringAt + Sec(1));
    const std::string entry = "     ^ Ring Detected at 09:00\r\n       # Caller 203.0.113.5:51234\r\n";
    EXPECT_EQ(r.Log().find(entry) != std::string::npos, c.logged) << r.Log();
  }
}

}  // namespace
}  // namespace tw::test
