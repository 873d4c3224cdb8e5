// What the switch tells the machine about where it stands, for twstatus: one report at every
// change, in the order the calls and keys make them.
#include <gtest/gtest.h>

#include <functional>

#include "tests/core/switch_fixture.h"

namespace tw::test {
namespace {

// Joins the reports into one string, token first, then any detail in brackets, with a bar after
// each, so a single comparison checks their number, order and wording. A report without detail
// gives just "waiting|".
std::string Reports(const SwitchFixture& f) {
  std::string all;
  for (const auto& r : f.t.machine.state.reports) {
    all += std::string(StateToken(r.record.state));
    if (!r.record.detail.empty()) all += " (" + r.record.detail + ")";
    all += "|";
  }
  return all;
}

TEST(StateReport, EveryChangeInOrder) {
  const struct {
    const char* name;
    std::function<void(SwitchFixture&)> script;
    const char* reports;
    bool eventThreeAt0901 = false;
  } cases[] = {
      {"quit", [](SwitchFixture& f) { f.AltKey(Sec(5), kScanAltX); },
       "waiting|not-running (quit by the operator)|"},
      {"a voice caller, then quit",
       [](SwitchFixture& f) {
         f.modem.RingAt(Sec(2));
         f.AltKey(Sec(120), kScanAltX);
       },
       "waiting|answering (ring)|waiting|not-running (quit by the operator)|"},
      {"a data caller",
       [](SwitchFixture& f) {
         f.modem.RingAt(Sec(2));
         f.modem.DataCallAnswered("CONNECT 2400", Sec(1));
       },
       "waiting|answering (ring)|in-call (connect 2400 bps)|"},
      {"a local logon", [](SwitchFixture& f) { f.AltKey(Sec(5), kScanAltB); },
       "waiting|in-call (local logon)|"},
      {"a scheduled event", [](SwitchFixture&) {}, "waiting|in-event (event #3)|", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TConfigRecord cfg = SwitchFixture::QuietConfig();
    // Events counts from 0, so Events[2] is what the report calls event #3. Marked for all seven
    // days at 9:01, it falls due one minute after the 09:00 start, with no key or call in the
    // script.
    if (c.eventThreeAt0901) cfg.Events[2] = {"XXXXXXX", "9", "1"};
    SwitchFixture f(Monday(9, 0), cfg);
    c.script(f);
    // Keys and rings must be scripted before this, as Run plays them out in simulated time. The
    // data call, local logon and event cases end on their last state: no "waiting" follows it.
    f.Run();
    EXPECT_EQ(Reports(f), c.reports);
  }
}

TEST(StateReport, SinceIsWhenTheStateBegan) {
  SwitchFixture f(Monday(9, 0));
  // 62 seconds after 09:00:00 is 09:01:02, so the ring falls in a later minute than the start and
  // the two since texts differ even when cut to the minute.
  f.modem.RingAt(Sec(62));
  f.AltKey(Sec(200), kScanAltX);
  f.Run();
  const auto& reports = f.t.machine.state.reports;
  // Stops the test here if a report is missing, since the lines below index the first two.
  ASSERT_GE(reports.size(), 2u);
  EXPECT_EQ(reports[0].record.since.substr(0, 16), "1994-03-07 09:00");
  EXPECT_EQ(reports[1].record.state, SwitchState::Answering);
  EXPECT_EQ(reports[1].record.since.substr(0, 16), "1994-03-07 09:01");
}

// A status file that cannot be kept is told once, in the log and to the supervisor, and the
// switch goes on answering.
TEST(StateReport, TroubleWithTheStatusFileIsToldAndCallsGoOn) {
  SwitchFixture f(Monday(9, 0));
  f.t.machine.state.trouble = "TARNWICK.STA not written: TARNWICK.STA is a FIFO";
  f.modem.RingAt(Sec(2));
  f.modem.DataCallAnswered("CONNECT 2400", Sec(1));
  f.Run();
  // The log entry is the trouble text behind the four-blank indent and "! ".
  EXPECT_NE(f.Log().find("    ! TARNWICK.STA not written: TARNWICK.STA is a FIFO\r\n"),
            std::string::npos)
      << f.Log();
  // The connect entry shows that the call was still answered despite the trouble.
  EXPECT_NE(f.Log().find("Modem Connect At 2400"), std::string::npos) << f.Log();
  ASSERT_FALSE(f.t.machine.stopReport.told.empty());
  EXPECT_EQ(f.t.machine.stopReport.told.front(),
            std::vector<std::string>{"TARNWICK.STA not written: TARNWICK.STA is a FIFO"});
}

}  // namespace
}  // namespace tw::test
