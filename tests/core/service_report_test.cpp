// What the switch tells its service manager, and when: ready once the line is open and the
// modem initialised, a status line at every change, the keep-alive at a third of the
// manager's limit from the main loop and from a call's answer (a deadline in the idle rest,
// never a poll when no limit is set), and the keep-alive turned off before the line is
// handed to the BBS or an event.
#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "switch/core/service_report.h"
#include "tests/core/switch_fixture.h"

namespace tw::test {
namespace {

using Micros = sim::SimClock::Micros;

// Every message but the keep-alive, in order.
std::string Messages(const SwitchFixture& f) {
  std::string all;
  for (const auto& m : f.t.machine.service.messages)
    if (m.text != "WATCHDOG=1") all += m.text + "|";
  return all;
}

std::vector<Micros> AliveTimes(const SwitchFixture& f) {
  std::vector<Micros> out;
  for (const auto& m : f.t.machine.service.messages)
    if (m.text == "WATCHDOG=1") out.push_back(m.at);
  return out;
}

TEST(ServiceReport, ReadyOnceStatusAtEveryChangeAndTheHandOver) {
  const struct {
    const char* name;
    std::function<void(SwitchFixture&)> script;
    const char* messages;
    bool eventThreeAt0901 = false;
  } cases[] = {
      {"quit", [](SwitchFixture& f) { f.AltKey(Sec(5), kScanAltX); },
       "STATUS=waiting since 09:00|READY=1|"
       "STATUS=not running since 09:00 (quit by the operator)|"},
      {"a voice caller: ready once, not again after the call",
       [](SwitchFixture& f) {
         f.modem.RingAt(Sec(2));
         f.AltKey(Sec(120), kScanAltX);
       },
       "STATUS=waiting since 09:00|READY=1|STATUS=answering since 09:00 (ring)|"
       "STATUS=waiting since 09:00|STATUS=not running since 09:02 (quit by the operator)|"},
      {"a data caller",
       [](SwitchFixture& f) {
         f.modem.RingAt(Sec(2));
         f.modem.DataCallAnswered("CONNECT 2400", Sec(1));
       },
       "STATUS=waiting since 09:00|READY=1|STATUS=answering since 09:00 (ring)|"
       "STATUS=in a call at 2400 bps since 09:00|HANDOVER|"},
      {"a local logon", [](SwitchFixture& f) { f.AltKey(Sec(5), kScanAltB); },
       "STATUS=waiting since 09:00|READY=1|STATUS=in a call since 09:00 (local logon)|HANDOVER|"},
      {"a scheduled event", [](SwitchFixture&) {},
       "STATUS=waiting since 09:00|READY=1|STATUS=in an event since 09:01 (event #3)|HANDOVER|",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TConfigRecord cfg = SwitchFixture::QuietConfig();
    if (c.eventThreeAt0901) cfg.Events[2] = {"XXXXXXX", "9", "1"};
    SwitchFixture f(Monday(9, 0), cfg);
    c.script(f);
    f.Run();
    EXPECT_EQ(Messages(f), c.messages);
  }
}

// Ready means a caller can be answered: the modem has had its init string whole.
TEST(ServiceReport, ReadyComesOnceTheInitStringIsOut) {
  SwitchFixture f(Monday(9, 0));
  f.AltKey(Sec(5), kScanAltX);
  f.Run();
  std::optional<Micros> ready;
  for (const auto& m : f.t.machine.service.messages)
    if (m.text == "READY=1") ready = m.at;
  ASSERT_TRUE(ready);
  ASSERT_FALSE(f.modem.commands.empty());
  EXPECT_EQ(f.modem.commands.front().text, "ATQ0V1X4M0");
  EXPECT_GE(*ready, f.modem.commands.front().at);
}

TEST(ServiceReport, ALostLineIsToldWithItsTimeAndItsReturn) {
  SwitchFixture f(Monday(21, 2));
  f.t.machine.lines.LoseAt(Sec(62));
  f.t.machine.lines.BackAt(Sec(70));
  f.AltKey(Sec(100), kScanAltX);
  f.Run();
  EXPECT_EQ(Messages(f),
            "STATUS=waiting since 21:02|READY=1|"
            "STATUS=line lost since 21:03 (the line was taken away; reopening Com1)|"
            "STATUS=waiting since 21:03|STATUS=not running since 21:03 (quit by the operator)|");
}

TEST(ServiceReport, StatusTextSaysWhatTwstatusShows) {
  const auto record = [](SwitchState state, const char* detail, const char* speed = "",
                         const char* mailer = "") {
    StateFileRecord r;
    r.state = state;
    r.since = "1994-03-07 21:03:17";
    r.detail = detail;
    r.speed = speed;
    r.mailer = mailer;
    return r;
  };
  const struct {
    StateFileRecord record;
    const char* text;
  } cases[] = {
      {record(SwitchState::Waiting, ""), "waiting since 21:03"},
      {record(SwitchState::InCall, "connect 57600 bps", "57600"),
       "in a call at 57600 bps since 21:03"},
      {record(SwitchState::InCall, "connect 9600 bps", "9600", "EMSI"),
       "in a call at 9600 bps, EMSI mailer since 21:03"},
      {record(SwitchState::LineLost, "no carrier wire; reopening Com1"),
       "line lost since 21:03 (no carrier wire; reopening Com1)"},
      {record(SwitchState::Answering, "ring, caller 5551234"),
       "answering since 21:03 (ring, caller 5551234)"},
  };
  for (const auto& c : cases) EXPECT_EQ(ServiceStatusText(c.record), c.text);
}

// The keep-alive: every third of the limit while the switch idles headless (each a deadline
// of the rest, so none comes late however long the rest could be) and while it answers a
// call whose carrier is slow, never twice within a third, and none at all without a limit,
// whose rests are as long as before.
TEST(ServiceReport, TheKeepAliveComesEveryThirdOfTheLimitAndOnlyWithOne) {
  for (const long long limitMs : {0LL, 30000LL, 9000LL}) {
    SCOPED_TRACE(limitMs);
    TConfigRecord cfg = SwitchFixture::QuietConfig();
    cfg.CarrierWait = "40";
    SwitchFixture f(Monday(9, 0), cfg);
    f.t.machine.service.watchdogLimitMs = limitMs;
    f.t.machine.waiter.screenSeen = false;
    f.t.machine.waiter.record = true;
    f.modem.RingAt(Sec(300));  // answered, and no carrier comes for 40 s: a voice caller
    f.AltKey(Sec(600), kScanAltX);
    ASSERT_EQ(f.Run().exitCode, 0);
    const auto alive = AliveTimes(f);
    if (limitMs == 0) {
      EXPECT_TRUE(alive.empty());
      long long longest = 0;
      for (const auto& r : f.t.machine.waiter.asked) longest = std::max<long long>(longest, r.ms);
      EXPECT_GT(longest, 30000);  // the idle rest is not cut into pieces
      continue;
    }
    ASSERT_FALSE(alive.empty());
    EXPECT_LT(alive.front(), Sec(5));  // from the first pass on
    const Micros third = limitMs * 1000 / 3;
    for (std::size_t i = 1; i < alive.size(); ++i) {
      const Micros gap = alive[i] - alive[i - 1];
      EXPECT_GE(gap, third - Ms(20)) << "keep-alive " << i;  // the clock shows hundredths
      // Idle, exactly on time; ringing the operator, within the gap between two tones.
      const Micros late = alive[i] < Sec(300) ? Ms(100) : Sec(3) / 2;
      EXPECT_LE(gap, third + late) << "keep-alive " << i << " at " << alive[i];
    }
    EXPECT_GE(alive.back(), Sec(600) - third - Ms(100));
  }
}

}  // namespace
}  // namespace tw::test
