// What the switch tells the machine about where it stands, for twstatus: one report at every
// change, in the order the calls and keys make them.
#include <gtest/gtest.h>

#include <functional>

#include "tests/core/switch_fixture.h"

namespace tw::test {
namespace {

// Flattens the reports into one string, each as its state token, then its detail in brackets if it
// has one, then a bar: "waiting|answering (ring)|". Since the bar closes each report, a repeated
// or missing one changes the string. Speed, mailer, handover and time are left out, so a
// difference in those doesn't show here.
std::string Reports(const SwitchFixture& f) {
  std::string all;
  for (const auto& r : f.t.machine.state.reports) {
    all += std::string(StateToken(r.record.state));
    if (!r.record.detail.empty()) all += " (" + r.record.detail + ")";
    all += "|";
  }
  return all;
}

// The whole string is compared, so an extra report fails a case just as a missing one does. Cases
// that end by handing over stop at the in-call or in-event report; only a quit adds not-running.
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
         // No data call is scripted after the ring, so no carrier comes and the switch goes back
         // to waiting, which gives the second waiting report before the quit.
         f.modem.RingAt(Sec(2));
         f.AltKey(Sec(120), kScanAltX);
       },
       "waiting|answering (ring)|waiting|not-running (quit by the operator)|"},
      {"a data caller",
       [](SwitchFixture& f) {
         f.modem.RingAt(Sec(2));
         // The second argument counts from the answer, not from the start of the run as RingAt
         // does.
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
    // The array counts from zero, so index 2 is reported as event #3. Set for 09:01, it comes due
    // a minute after the 09:00 start.
    if (c.eventThreeAt0901) cfg.Events[2] = {"XXXXXXX", "9", "1"};
    SwitchFixture f(Monday(9, 0), cfg);
    // The script only queues calls and keys on the simulated clock, so it has to come before Run.
    c.script(f);
    f.Run();
    EXPECT_EQ(Reports(f), c.reports);
  }
}

// The last report before a handover names what was handed over and the code the switch ends
// with, even where that code is another branch's too (19200 bps and modifier 20: a 38400
// caller ends with 25, as the local logon does; modifier 140: a 9600 caller ends with 143).
TEST(StateReport, AHandoverNamesWhatAndTheCode) {
  const struct {
    const char* name;
    std::uint16_t baudRate;
    const char* modifier;
    // With modifier 0 a 38400 caller gives 5 and a 9600 caller 3; the modifier is added, so 5 + 20
    // = 25 and 3 + 140 = 143.
    std::function<void(SwitchFixture&)> script;
    Handover what;
    const char* speed;
    const char* mailer;
    int event;
    int exitCode;
  } cases[] = {
      {"a 38400 caller on the local logon's code", 3, "20",
       [](SwitchFixture& f) {
         f.modem.RingAt(Sec(2));
         f.modem.DataCallAnswered("CONNECT 38400", Sec(1));
       },
       Handover::Caller, "38400", "", 0, 25},
      {"a 9600 caller on SIGTERM's code", 1, "140",
       [](SwitchFixture& f) {
         f.modem.RingAt(Sec(2));
         f.modem.DataCallAnswered("CONNECT 9600", Sec(1));
       },
       Handover::Caller, "9600", "", 0, 143},
      {"the local logon", 3, "20", [](SwitchFixture& f) { f.AltKey(Sec(5), kScanAltB); },
       Handover::Local, "", "", 0, 25},
      {"a forced event", 1, "0",
       [](SwitchFixture& f) {
         f.AltKey(Sec(5), kScanAltF);
         // The digit answers Alt-F by choosing the event, here number 3.
         f.Key(Sec(6), '3');
       },
       Handover::Event, "", "", 3, 6},
      {"a calling mailer", 1, "0",
       [](SwitchFixture& f) {
         f.t.sw->options.mailer = true;
         f.modem.RingAt(Sec(2));
         f.modem.DataCallAnswered("CONNECT 9600", Sec(1));
         // Counted from the start: ring at 2 s, carrier about 1 s later, so these bytes fall
         // inside the mailer window.
         f.modem.NoiseAt(Ms(3500), "**EMSI_INQC816");
       },
       Handover::Mailer, "9600", "EMSI", 0, 248},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TConfigRecord cfg = SwitchFixture::QuietConfig();
    cfg.BaudRate = c.baudRate;
    cfg.ExitCodeModifier = c.modifier;
    // Event 3 must exist to be forced, but 23:59 lies beyond the fixture's four-hour clock limit,
    // so it can't come due by itself in the other cases.
    cfg.Events[2] = {"XXXXXXX", "23", "59"};
    SwitchFixture f(Monday(9, 0), cfg);
    c.script(f);
    EXPECT_EQ(f.Run().exitCode, c.exitCode);
    ASSERT_FALSE(f.t.machine.state.reports.empty());
    const StateFileRecord& last = f.t.machine.state.reports.back().record;
    EXPECT_EQ(last.handover, c.what);
    EXPECT_EQ(last.speed, c.speed);
    EXPECT_EQ(last.mailer, c.mailer);
    EXPECT_EQ(last.event, c.event);
    EXPECT_EQ(last.exitCode, c.exitCode);
    // Handover stays None until the final report; an earlier one naming a handover would announce
    // it too soon.
    for (std::size_t i = 0; i + 1 < f.t.machine.state.reports.size(); ++i)
      EXPECT_EQ(f.t.machine.state.reports[i].record.handover, Handover::None) << "report " << i;
  }
}

TEST(StateReport, SinceIsWhenTheStateBegan) {
  SwitchFixture f(Monday(9, 0));
  // 62 s after 09:00:00 is 09:01:02, a different minute from the first report, so a time carried
  // over from the waiting state would show. The 16 characters compared stop at the minute.
  f.modem.RingAt(Sec(62));
  f.AltKey(Sec(200), kScanAltX);
  f.Run();
  const auto& reports = f.t.machine.state.reports;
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
  EXPECT_NE(f.Log().find("    ! TARNWICK.STA not written: TARNWICK.STA is a FIFO\r\n"),
            std::string::npos)
      << f.Log();
  EXPECT_NE(f.Log().find("Modem Connect At 2400"), std::string::npos) << f.Log();
  ASSERT_FALSE(f.t.machine.stopReport.told.empty());
  // The supervisor gets the bare text as a single line, without the log's "    ! " mark and line
  // end.
  EXPECT_EQ(f.t.machine.stopReport.told.front(),
            std::vector<std::string>{"TARNWICK.STA not written: TARNWICK.STA is a FIFO"});
}

}  // namespace
}  // namespace tw::test
