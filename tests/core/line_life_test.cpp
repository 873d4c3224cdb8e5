// The line's life on the simulated machine: a line that fails and comes back (at once, after a
// while, never), a line that fails in the middle of a call, and the modem check. The modem
// model stays the same object across a loss, as a USB modem plugged in again would.
#include <gtest/gtest.h>

#include <optional>

#include "platform/sim/sim_modem.h"
#include "switch/core/line_life.h"
#include "tests/core/switch_fixture.h"

namespace tw::test {
namespace {

using Micros = sim::SimClock::Micros;

class LineRig {
 public:
  explicit LineRig(int modemCheckMinutes = 0)
      : t(Monday(9, 0, 0)), modem(sim::InstallModem(t.machine)) {
    t.machine.clock.limit = Sec(3600);
    TConfigRecord cfg = SwitchFixture::QuietConfig();
    cfg.CarrierWait = "2";
    cfg.RingLength = "1";
    t.WriteConfig(cfg);
    t.sw->options.modemCheckMinutes = modemCheckMinutes;
  }

  std::string Log() const { return t.dir.ReadText("030794.TWK"); }
  sim::SimLineOpener& Lines() { return t.machine.lines; }
  // The screen's status line at a virtual time.
  std::string& RowAt(Micros at) {
    rows_.emplace_back();
    std::string& row = rows_.back();
    t.machine.clock.Schedule(at, [this, &row] { row = t.Row(1); });
    return row;
  }
  // The first command with this text sent at or after a time.
  std::optional<Micros> Sent(const std::string& text, Micros from) const {
    for (const auto& c : modem.commands)
      if (c.text == text && c.at >= from) return c.at;
    return std::nullopt;
  }

  SimSwitch t;
  sim::SimModem& modem;

 private:
  std::deque<std::string> rows_;
};

constexpr char kInit[] = "ATQ0V1X4M0";

TEST(LineLife, ALostLineIsLoggedShownAndReopenedWithBackOff) {
  constexpr Micros kLoss = Sec(62);  // while the ready screen is up (09:01:00 to 09:01:30)
  const struct {
    const char* name;
    std::optional<Micros> back;  // when the line can be had again
    bool backSoon;
    const char* backLog;
  } cases[] = {
      {"back at once", kLoss, true, " + Line Back On Com1 At 09:01"},
      {"back after a minute", kLoss + Sec(60), true, " + Line Back On Com1 At 09:02"},
      {"never back", std::nullopt, false, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineRig rig;
    rig.Lines().LoseAt(kLoss);
    if (c.back) rig.Lines().BackAt(*c.back);
    const std::string& just = rig.RowAt(kLoss + Sec(2));
    const std::string& later = rig.RowAt(Sec(185));  // the ready screen is up again
    bool claimedWhileAway = false;
    rig.t.machine.clock.Schedule(kLoss + Sec(30), [&] { claimedWhileAway = rig.Lines().claimed; });
    rig.modem.RingAt(Sec(190));
    rig.t.machine.keyboard.PressExtended(Sec(230), kScanAltX);
    EXPECT_EQ(rig.t.Run().exitCode, 0);

    const std::string log = rig.Log();
    EXPECT_TRUE(Has(log, " ! Line Lost On Com1 At 09:01")) << log;
    EXPECT_TRUE(claimedWhileAway);            // the lock is kept while the line is away
    EXPECT_FALSE(rig.Lines().claimed);        // and let go at the quit
    EXPECT_EQ(rig.Lines().opens, 1);          // never opened afresh, only reopened

    // The tries: a second after the loss, then twice the wait each time, at most ten seconds.
    const auto& tries = rig.Lines().reopenTries;
    ASSERT_FALSE(tries.empty());
    std::vector<Micros> waits{tries[0] - kLoss};
    for (std::size_t i = 1; i < tries.size(); ++i) waits.push_back(tries[i] - tries[i - 1]);
    const Micros expected[] = {Sec(1), Sec(2), Sec(4), Sec(8), Sec(10), Sec(10), Sec(10)};
    for (std::size_t i = 0; i < waits.size() && i < std::size(expected); ++i) {
      EXPECT_GE(waits[i], expected[i]) << "try " << i;
      EXPECT_LT(waits[i], expected[i] + Ms(50)) << "try " << i;
    }

    // For twstatus: the loss, and the return to waiting when it comes.
    std::vector<SwitchState> states;
    std::string lossDetail;
    for (const auto& report : rig.t.machine.state.reports) {
      if (report.at < kLoss) continue;
      if (states.empty()) lossDetail = report.record.detail;
      states.push_back(report.record.state);
    }
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.front(), SwitchState::LineLost);
    EXPECT_EQ(lossDetail, "the line was taken away; reopening Com1");  // the backend's why
    if (c.backSoon) {
      ASSERT_GE(states.size(), 2u);
      EXPECT_EQ(states[1], SwitchState::Waiting);
    }

    if (c.backSoon) {
      ASSERT_EQ(rig.Lines().reopenedAt.size(), 1u);
      const Micros backAt = rig.Lines().reopenedAt[0];
      EXPECT_EQ(backAt, tries.back());  // no more tries once it is back
      EXPECT_TRUE(Has(log, c.backLog)) << log;
      // The modem is set up again at once, and the next ring is answered.
      const auto init = rig.Sent(kInit, backAt);
      ASSERT_TRUE(init.has_value());
      EXPECT_LT(*init - backAt, Ms(500));
      ASSERT_EQ(rig.modem.answeredAt.size(), 1u);
      EXPECT_GT(rig.modem.answeredAt[0], Sec(190));
      EXPECT_TRUE(Has(later, "TARNWICK v1.6  Ready On Com1")) << later;
    } else {
      EXPECT_TRUE(rig.Lines().reopenedAt.empty());
      EXPECT_FALSE(Has(log, "Line Back"));
      EXPECT_TRUE(rig.modem.answeredAt.empty());
      EXPECT_GT(tries.size(), 15u);  // still trying, every ten seconds, to the end
      EXPECT_TRUE(Has(later, "TARNWICK v1.6  Line Lost On Com1 At 09:01")) << later;
    }
    // Two seconds after the loss the line is back only when it could be had at once.
    EXPECT_EQ(Has(just, "Ready On Com1"), c.back == kLoss) << just;
    EXPECT_EQ(Has(just, "Line Lost On Com1 At 09:01"), c.back != kLoss) << just;
  }
}

TEST(LineLife, TheLostStatusLineStandsOutInRed) {
  LineRig rig;
  rig.Lines().LoseAt(Sec(5));
  Cell cell{};
  rig.t.machine.clock.Schedule(Sec(20), [&] { cell = rig.t.At(2, 1); });
  rig.t.machine.keyboard.PressExtended(Sec(25), kScanAltX);
  rig.t.Run();
  EXPECT_EQ(Background(cell.attr), kRed);
  EXPECT_EQ(Foreground(cell.attr), kWhite);
}

TEST(LineLife, ALineLostInTheMiddleOfACallEndsTheCallAndComesBack) {
  const struct {
    const char* name;
    bool data;
    Micros loss;
  } cases[] = {
      {"while waiting for the carrier", false, Sec(6)},
      {"after CONNECT, before the hand-over to the BBS", true, Sec(9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineRig rig;
    rig.modem.RingAt(Sec(5));
    if (c.data) {
      rig.modem.DataCallAnswered("CONNECT 2400", Sec(1));
      rig.modem.DropCarrierAt(c.loss);  // the caller's connection goes with the line
    }
    rig.Lines().LoseAt(c.loss);
    rig.Lines().BackAt(c.loss + Sec(1));
    rig.modem.RingAt(Sec(60));
    rig.t.machine.keyboard.PressExtended(Sec(90), kScanAltX);
    const auto r = rig.t.Run();
    EXPECT_EQ(r.exitCode, 0);  // the quit: the lost call went to no BBS
    const std::string log = rig.Log();
    EXPECT_TRUE(Has(log, " ! Line Lost On Com1 At 09:00")) << log;
    EXPECT_TRUE(Has(log, " + Line Back On Com1 At 09:00")) << log;
    // The lost call was neither a voice caller nor a caller who hung up: the line went.
    const std::string call = log.substr(0, log.find(" + Line Back"));
    EXPECT_FALSE(Has(call, "Voice Caller")) << log;
    EXPECT_FALSE(Has(call, "Carrier Lost")) << log;
    EXPECT_FALSE(Has(call, "Modem Connect")) << log;
    EXPECT_EQ(rig.t.sw->stats.BbsPending, 0);
    // The line came back well before the next ring, which is answered.
    ASSERT_EQ(rig.Lines().reopenedAt.size(), 1u);
    EXPECT_LT(rig.Lines().reopenedAt[0], Sec(20));
    ASSERT_EQ(rig.modem.answeredAt.size(), 2u);
    EXPECT_GT(rig.modem.answeredAt[1], Sec(60));
  }
}

TEST(ModemCheck, AQuietModemIsAskedAndWokenOrGivenUp) {
  enum class Modem { kAnswers, kWakesOnDtrDrop, kSilentForGood };
  const struct {
    const char* name;
    Modem modem;
  } cases[] = {
      {"the modem answers", Modem::kAnswers},
      {"the modem hangs until DTR drops", Modem::kWakesOnDtrDrop},
      {"the modem hangs for good", Modem::kSilentForGood},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    LineRig rig(5);
    if (c.modem != Modem::kAnswers)
      rig.modem.StopAnsweringAt(Sec(60), c.modem == Modem::kWakesOnDtrDrop);
    rig.t.machine.keyboard.PressExtended(Sec(11 * 60), kScanAltX);
    EXPECT_EQ(rig.t.Run().exitCode, 0);
    const std::string log = rig.Log();

    // Five minutes after the init string's OK, the last thing the modem said.
    const auto check = rig.Sent("AT", 0);
    ASSERT_TRUE(check.has_value());
    EXPECT_GE(*check, Sec(300));
    EXPECT_LT(*check, Sec(301));
    EXPECT_EQ(Has(log, " ! Modem Not Responding"), c.modem != Modem::kAnswers) << log;
    if (c.modem == Modem::kAnswers) {
      // Answered, so the next check is five minutes after that OK; nothing else happens.
      const auto next = rig.Sent("AT", *check + Ms(1));
      ASSERT_TRUE(next.has_value());
      EXPECT_GE(*next - *check, Sec(300));
      EXPECT_LT(*next - *check, Sec(301));
      EXPECT_TRUE(rig.modem.dtrChanges.size() == 1u);  // raised at open, never dropped
      continue;
    }
    // No OK within three seconds: DTR down for a second, up again, and the init string.
    ASSERT_GE(rig.modem.dtrChanges.size(), 3u);
    const auto down = rig.modem.dtrChanges[1], up = rig.modem.dtrChanges[2];
    EXPECT_FALSE(down.up);
    EXPECT_TRUE(up.up);
    EXPECT_GE(down.at - *check, Sec(3));
    EXPECT_LT(down.at - *check, Sec(3) + Ms(50));
    EXPECT_GE(up.at - down.at, Sec(1));
    EXPECT_LT(up.at - down.at, Sec(1) + Ms(50));
    const auto init = rig.Sent(kInit, up.at);
    ASSERT_TRUE(init.has_value());
    EXPECT_LT(*init - up.at, Ms(500));
    if (c.modem == Modem::kWakesOnDtrDrop) {
      EXPECT_TRUE(Has(log, " + Modem Responding Again")) << log;
      EXPECT_FALSE(Has(log, "Line Lost")) << log;
      EXPECT_TRUE(rig.Lines().reopenTries.empty());
    } else {
      // Still silent: the line counts as lost and is opened again a second later.
      EXPECT_TRUE(Has(log, " ! Line Lost On Com1 At 09:05")) << log;
      EXPECT_TRUE(Has(log, " + Line Back On Com1 At 09:05")) << log;
      ASSERT_FALSE(rig.Lines().reopenedAt.empty());
      EXPECT_GE(rig.Lines().reopenedAt[0] - *init, Sec(4));
      EXPECT_LT(rig.Lines().reopenedAt[0] - *init, Sec(4) + Ms(200));
      EXPECT_TRUE(rig.Sent(kInit, rig.Lines().reopenedAt[0]).has_value());
    }
  }
}

TEST(ModemCheck, ARingDuringTheCheckIsAnsweredAsUsual) {
  LineRig rig(5);
  // A modem that stopped giving results (but still passes on the ring, as noise would).
  rig.t.machine.clock.Schedule(Sec(60), [&] { rig.modem.quiet = true; });
  rig.modem.NoiseAt(Sec(301), "\r\nRING\r\n");
  rig.t.machine.keyboard.PressExtended(Sec(330), kScanAltX);
  EXPECT_EQ(rig.t.Run().exitCode, 0);
  const auto check = rig.Sent("AT", 0);
  ASSERT_TRUE(check.has_value());
  EXPECT_LT(*check, Sec(301));
  ASSERT_EQ(rig.modem.answeredAt.size(), 1u);
  EXPECT_LT(rig.modem.answeredAt[0], Sec(302));
  const std::string log = rig.Log();
  EXPECT_TRUE(Has(log, " ^ Ring Detected at 09:05")) << log;
  EXPECT_FALSE(Has(log, "Not Responding")) << log;  // the call ended the check
}

TEST(ModemCheck, OffByDefault) {
  LineRig rig;
  rig.t.machine.keyboard.PressExtended(Sec(20 * 60), kScanAltX);
  rig.t.Run();
  EXPECT_FALSE(rig.Sent("AT", 0).has_value());
}

}  // namespace
}  // namespace tw::test
