// The hunt's rule on its own, in made-up time: which callers qualify, which lines listen
// (fed by a real HayesModem, so the modem's report and the rule are tested together), who
// rings where, who waits and who hears BUSY, and the call limit per address.
#include "tools/twmodem/hunt.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tools/twmodem/hayes_names.h"

namespace tw::twmodem {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Kind = Hunt::Step::Kind;

const Time t0{};

// One line's modem and its DTE, reported to the hunt as the host does.
struct LineRig {
  Hunt& hunt;
  std::size_t index;
  HayesModem modem;
  bool client = true;
  bool busyWithCaller = false;

  void Report() {
    ModemOutput out = modem.TakeOutput();
    hunt.ModemReport(index, out.commandTaken, out.callEnded);
  }
  void Dte(const std::string& bytes) {
    modem.FromDte(bytes, t0);
    Report();
  }
  void Dtr(bool on) {
    modem.SetDtr(on, t0);
    Report();
  }
  Hunt::LineNow Now() const {
    return {client, modem.Dtr(), !busyWithCaller && modem.State() == LineState::OnHook};
  }
  bool Listens() const { return hunt.Listens(index, Now()); }
};

TEST(Hunt, ALineListensOnceItsSwitchHasSpokenSinceItsClientAndItsLastCall) {
  struct Case {
    const char* what;
    std::vector<std::string> dte;  // "~" drops DTR and raises it again; "call" rings,
                                   // answers and loses a caller; "ring-away" rings and loses
                                   // the caller before any answer
    bool listens;
  };
  const Case cases[] = {
      {"a fresh client that said nothing", {}, false},
      {"the init string", {"ATQ0V1X4M0\r"}, true},
      {"a bare AT", {"AT\r"}, true},
      {"a hang-up alone", {"ATH0\r"}, false},
      {"ATH alone", {"ath\r"}, false},
      {"a hang-up with more on the line", {"ATH0Z\r"}, true},
      {"a call ended, not yet reset", {"AT\r", "call"}, false},
      {"a call ended and a hang-up", {"AT\r", "call", "ATH0\r"}, false},
      {"a call ended, hung up and reset", {"AT\r", "call", "ATH0\r", "ATZ\r"}, true},
      {"a call ended, in its DTR drop", {"AT\r", "call-dtr"}, false},
      {"a call ended by DTR, DTR back", {"AT\r", "call-dtr", "~"}, false},
      {"DTR dropped with no call", {"AT\r", "~"}, true},
      {"a caller left while it rang", {"AT\r", "ring-away"}, true},
      {"off hook for a local logon and back", {"AT\r", "ATH1\r", "ATH0\r"}, false},
      {"a new client after one that spoke", {"AT\r", "new-client"}, false},
  };
  for (const Case& c : cases) {
    Hunt hunt(1, {});
    LineRig line{hunt, 0, HayesModem()};
    hunt.ClientConnected(0);
    line.Dtr(true);
    for (const std::string& step : c.dte) {
      if (step == "~") {
        line.Dtr(false);
        line.Dtr(true);
      } else if (step == "call" || step == "call-dtr" || step == "ring-away") {
        ASSERT_TRUE(line.modem.Offer({CallType::Data, "2400", {}}, t0));
        line.Report();
        if (step != "ring-away") line.Dte("ATA\r");
        if (step == "call-dtr") {
          line.Dtr(false);
        } else {
          line.modem.CallerGone(t0);
          line.Report();
        }
      } else if (step == "new-client") {
        hunt.ClientConnected(0);
      } else {
        line.Dte(step);
      }
    }
    EXPECT_EQ(line.Listens(), c.listens) << c.what;
  }
}

TEST(Hunt, ACallerRingsOnlyOnceHeQualifies) {
  Hunt hunt(1, {});
  LineRig line{hunt, 0, HayesModem()};
  hunt.ClientConnected(0);
  line.Dtr(true);
  line.Dte("AT\r");
  const Hunt::LineNow lines[] = {line.Now()};

  // Answering an offer qualifies at once; merely staying connected, after 300 ms.
  ASSERT_EQ(hunt.Arrive(1, "127.0.0.1", true, t0), Hunt::Admission::Screen);
  ASSERT_EQ(hunt.Arrive(2, "127.0.0.1", true, t0), Hunt::Admission::Screen);
  ASSERT_EQ(hunt.Arrive(3, "127.0.0.1", true, t0), Hunt::Admission::Screen);
  EXPECT_TRUE(hunt.Decide(lines, t0 + milliseconds(299)).empty());
  EXPECT_EQ(hunt.NextDeadline(), t0 + kQualifyAfter);
  EXPECT_FALSE(hunt.Gone(1));  // left while screened: no trace, and it was not waiting

  hunt.Answered(3);
  auto steps = hunt.Decide(lines, t0 + milliseconds(10));
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].kind, Kind::Ring);
  EXPECT_EQ(steps[0].caller, 3u);

  // Caller 2 qualifies by time, but the only line is now taken: no room to wait, BUSY.
  const Hunt::LineNow taken[] = {{true, true, false}};
  steps = hunt.Decide(taken, t0 + kQualifyAfter);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].kind, Kind::Busy);
  EXPECT_EQ(steps[0].caller, 2u);
  EXPECT_FALSE(hunt.NextDeadline());
}

// A held caller (an SSH caller before his shell) never qualifies by time, however long he
// stays, and is not a deadline; once answered he rings, and meanwhile he is screened.
TEST(Hunt, AHeldCallerQualifiesOnlyWhenAnswered) {
  Hunt hunt(1, {});
  LineRig line{hunt, 0, HayesModem()};
  hunt.ClientConnected(0);
  line.Dtr(true);
  line.Dte("AT\r");
  const Hunt::LineNow lines[] = {line.Now()};
  ASSERT_EQ(hunt.Arrive(1, "127.0.0.1", true, t0, true), Hunt::Admission::Screen);
  EXPECT_TRUE(hunt.Decide(lines, t0 + seconds(60)).empty());
  EXPECT_FALSE(hunt.NextDeadline());
  hunt.Answered(1);
  const auto steps = hunt.Decide(lines, t0 + seconds(61));
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].kind, Kind::Ring);
  for (Hunt::CallerKey k = 2; k < 2 + kMaxScreened; ++k)
    ASSERT_EQ(hunt.Arrive(k, "127.0.0.1", true, t0, true), Hunt::Admission::Screen);
  EXPECT_EQ(hunt.Arrive(9999, "127.0.0.1", true, t0), Hunt::Admission::Screen);
  EXPECT_EQ(hunt.TakeDisplaced(), std::vector<Hunt::CallerKey>{2})
      << "held callers count among the screened, and give their places up as others do";
}

TEST(Hunt, CallersRingTheFirstListeningLineOrWaitTheirTurn) {
  Hunt hunt(2, {.waitingRoom = 1});
  Hunt::LineNow lines[] = {{true, true, true}, {true, true, true}};
  LineRig one{hunt, 0, HayesModem()}, two{hunt, 1, HayesModem()};
  hunt.ClientConnected(0);
  hunt.ClientConnected(1);
  two.Dte("AT\r");  // line 1 has a fresh client: only line 2 listens

  for (Hunt::CallerKey k = 1; k <= 3; ++k) hunt.Arrive(k, "127.0.0.1", true, t0);
  auto steps = hunt.Decide(lines, t0 + kQualifyAfter);
  ASSERT_EQ(steps.size(), 3u);
  EXPECT_EQ(steps[0].kind, Kind::Ring);
  EXPECT_EQ(steps[0].caller, 1u);
  EXPECT_EQ(steps[0].line, 1u);
  EXPECT_EQ(steps[1].kind, Kind::Wait);
  EXPECT_EQ(steps[1].caller, 2u);
  EXPECT_EQ(steps[2].kind, Kind::Busy);
  EXPECT_EQ(steps[2].caller, 3u);

  // Nothing new while nobody listens; the one waiting rings as soon as line 1 speaks.
  lines[1].idle = false;
  EXPECT_TRUE(hunt.Decide(lines, t0 + seconds(1)).empty());
  hunt.Arrive(4, "127.0.0.1", true, t0 + seconds(1));
  hunt.Answered(4);
  steps = hunt.Decide(lines, t0 + seconds(1));
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].kind, Kind::Busy) << "the room is full";
  one.Dte("ATZ\r");
  steps = hunt.Decide(lines, t0 + seconds(2));
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].kind, Kind::Ring);
  EXPECT_EQ(steps[0].caller, 2u);
  EXPECT_EQ(steps[0].line, 0u);
}

// A caller given back by a line whose switch went away while he rang: first in line, and with
// no line listening he waits, even with no waiting room, instead of hearing BUSY; a newcomer
// meanwhile finds the room taken.
TEST(Hunt, ACallerGivenBackWaitsFirstInLine) {
  Hunt hunt(2, {.waitingRoom = 0});
  Hunt::LineNow lines[] = {{false, true, true}, {true, true, false}};  // gone; in a call
  LineRig two{hunt, 1, HayesModem()};
  hunt.ClientConnected(1);
  two.Dte("AT\r");
  hunt.GivenBack(7, t0);
  EXPECT_TRUE(hunt.Decide(lines, t0).empty()) << "he waits, told nothing";
  hunt.Arrive(8, "127.0.0.1", true, t0);
  hunt.Answered(8);
  auto steps = hunt.Decide(lines, t0);
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].kind, Kind::Busy);
  EXPECT_EQ(steps[0].caller, 8u);

  lines[1].idle = true;
  steps = hunt.Decide(lines, t0 + seconds(3));
  ASSERT_EQ(steps.size(), 1u);
  EXPECT_EQ(steps[0].kind, Kind::Ring);
  EXPECT_EQ(steps[0].caller, 7u);
  EXPECT_EQ(steps[0].line, 1u);
}

TEST(Hunt, AnAddressStartsAFewCallsAMinute) {
  struct Case {
    const char* what;
    HuntRules rules;
    const char* address;
    bool loopback;
    int allowed;  // of 20 calls in one second; -1: all
  };
  const Case cases[] = {
      {"a network caller, the default limit", {}, "203.0.113.5", false, 10},
      {"a network caller, limit 3", {.callsPerMinute = 3}, "2001:db8::1", false, 3},
      {"no limit", {.callsPerMinute = 0}, "203.0.113.5", false, -1},
      {"loopback is exempt", {}, "127.0.0.1", true, -1},
      {"unless the rules say so", {.limitLoopback = true}, "127.0.0.1", true, 10},
  };
  for (const Case& c : cases) {
    Hunt hunt(1, c.rules);
    int admitted = 0;
    for (Hunt::CallerKey k = 1; k <= 20; ++k) {
      const auto a = hunt.Arrive(k, c.address, c.loopback, t0 + milliseconds(50 * k));
      if (a == Hunt::Admission::Screen) ++admitted;
      else EXPECT_EQ(a, Hunt::Admission::OverLimit) << c.what;
      hunt.Gone(k);
    }
    EXPECT_EQ(admitted, c.allowed < 0 ? 20 : c.allowed) << c.what;
    // Another address is its own; and a minute after the first calls, the address may call
    // again.
    EXPECT_EQ(hunt.Arrive(100, "198.51.100.7", false, t0 + seconds(2)),
              Hunt::Admission::Screen) << c.what;
    EXPECT_EQ(hunt.Arrive(101, c.address, c.loopback, t0 + seconds(61)),
              Hunt::Admission::Screen) << c.what;
  }
}

// The limit's table is bounded and stays a limit: a flood of distinct addresses fills it and
// then new addresses hear BUSY (never let through unrecorded), starts are swept once a minute
// old, and an IPv6 caller counts by his /64.
TEST(Hunt, TheCallLimitHoldsAfterAFloodOfAddresses) {
  using Admission = Hunt::Admission;
  const auto v4 = [](int i) {
    return "10.3." + std::to_string(i / 250) + "." + std::to_string(i % 250 + 1);
  };
  const auto oneSlash64 = [](int i) {
    char text[64];
    std::snprintf(text, sizeof text, "2001:db8:0:1:%x:%x::%x", i / 7, i % 7, i + 1);
    return std::string(text);
  };
  struct Case {
    const char* what;
    int flood;                                 // callers, each once
    std::function<std::string(int)> address;   // the flood's i-th address
    milliseconds every;                        // between the flood's calls
    int floodAllowed;                          // of them, taken; the rest refused as
    Hunt::Admission floodRefused;
    std::string probe;                         // then this address calls six times,
    seconds after;                             // this long after the flood's last call
    std::vector<Admission> probeGot;
  };
  const Admission S = Admission::Screen, L = Admission::OverLimit, F = Admission::Full;
  const Case cases[] = {
      {"4,200 addresses at once, then one of them", 4200, v4, milliseconds(1), 4096, F,
       v4(7), seconds(1), {S, L, L, L, L, L}},
      {"4,200 addresses at once, then a new one", 4200, v4, milliseconds(1), 4096, F,
       "198.51.100.9", seconds(1), {F, F, F, F, F, F}},
      {"4,200 addresses at once, a minute on", 4200, v4, milliseconds(1), 4096, F,
       "198.51.100.9", seconds(60), {S, S, L, L, L, L}},
      {"4,200 addresses over two minutes, then a new one", 4200, v4, milliseconds(30), 4200, F,
       "198.51.100.9", seconds(1), {S, S, L, L, L, L}},
      {"1,000 addresses of one /64", 1000, oneSlash64, milliseconds(1), 2, L,
       "2001:db8:0:1:ffff::1", seconds(1), {L, L, L, L, L, L}},
      {"1,000 addresses of one /64, then another /64", 1000, oneSlash64, milliseconds(1), 2, L,
       "2001:db8:0:2::1", seconds(1), {S, S, L, L, L, L}},
      {"an IPv4 address mapped into IPv6 is that address", 2,
       [](int i) { return i ? std::string("::ffff:203.0.113.5") : std::string("203.0.113.5"); },
       milliseconds(1), 2, L, "203.0.113.5", seconds(1), {L, L, L, L, L, L}},
  };
  for (const Case& c : cases) {
    Hunt hunt(1, {.callsPerMinute = 2});
    Hunt::CallerKey key = 1;
    Time now = t0;
    int allowed = 0;
    for (int i = 0; i < c.flood; ++i, ++key, now += c.every) {
      const Admission got = hunt.Arrive(key, c.address(i), false, now);
      if (got == S) ++allowed;
      else EXPECT_EQ(got, c.floodRefused) << c.what << ": caller " << i;
      hunt.Gone(key);
    }
    EXPECT_EQ(allowed, c.floodAllowed) << c.what;
    now += c.after;
    std::vector<Admission> got;
    for (int i = 0; i < 6; ++i, ++key, now += milliseconds(100)) {
      got.push_back(hunt.Arrive(key, c.probe, false, now));
      hunt.Gone(key);
    }
    EXPECT_EQ(got, c.probeGot) << c.what;
  }
}

// The screening holds kMaxScreened callers. Beyond it a newcomer takes the place of the one
// screened longest who has answered nothing; only when every place is held by callers who
// have answered does he hear BUSY himself.
TEST(Hunt, ScreeningHoldsABoundedNumberOfCallers) {
  struct Case {
    const char* what;
    std::vector<Hunt::CallerKey> answered;  // of callers 1..kMaxScreened
    bool everyoneAnswered;
    Hunt::Admission newcomer;
    std::vector<Hunt::CallerKey> displaced;
  };
  const Case cases[] = {
      {"all silent: the first to come goes", {}, false, Hunt::Admission::Screen, {1}},
      {"the first two answered: the third goes", {1, 2}, false, Hunt::Admission::Screen, {3}},
      {"all answered: the newcomer is refused", {}, true, Hunt::Admission::Full, {}},
  };
  for (const Case& c : cases) {
    Hunt hunt(1, {.callsPerMinute = 0});
    for (Hunt::CallerKey k = 1; k <= kMaxScreened; ++k) {
      ASSERT_EQ(hunt.Arrive(k, "127.0.0.1", true, t0 + milliseconds(k)), Hunt::Admission::Screen);
      if (c.everyoneAnswered) hunt.Answered(k);
    }
    for (Hunt::CallerKey k : c.answered) hunt.Answered(k);
    EXPECT_EQ(hunt.Arrive(9999, "127.0.0.1", true, t0 + seconds(1)), c.newcomer) << c.what;
    EXPECT_EQ(hunt.TakeDisplaced(), c.displaced) << c.what;
    EXPECT_TRUE(hunt.TakeDisplaced().empty()) << c.what << ": each is named once";
  }
}

}  // namespace
}  // namespace tw::twmodem
