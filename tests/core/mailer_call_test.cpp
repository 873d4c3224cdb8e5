// What the switch makes of a data caller's first bytes: the connect report ends at the modem's
// CONNECT line (the caller's text and caller-ID lines are no part of it), and with --mailer
// the window after the banner tells a calling mailer from a person.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "formats/mute_record.h"
#include "formats/stats_record.h"
#include "switch/core/mailer_detect.h"
#include "tests/core/switch_fixture.h"

namespace tw::test {
namespace {

constexpr auto kRingAt = Sec(2);
constexpr auto kCarrierAfter = Sec(1);

double SecondsSince(const SwitchFixture& f, sim::SimClock::Micros at) {
  return static_cast<double>(f.t.machine.clock.Elapsed() - at) / 1e6;
}

TEST(ConnectReport, EndsAtTheConnectLine) {
  const struct {
    const char* name;
    const char* report;
    const char* callerNumber;  // caller ID on and the number ringing when non-empty
    const char* callerSends;   // right after the CONNECT line
    std::uint16_t baudRate;
    int exitCode;
    const char* rate;
  } cases[] = {
      {"a caller's rate-like text after CONNECT FAST", "CONNECT FAST", "", "[2400] hello", 5, 6,
       "57600"},
      {"caller ID lines left in the ring by the first ring's answer", "CONNECT 9600", "127.0.0.1",
       "", 1, 3, "9600"},
      {"caller ID with a number holding 24", "CONNECT 19200/ARQ", "5552400", "", 1, 4, "19200"},
      {"a CONNECT line naming its rate late in the line", "CONNECT 14400/V.32bis 9600", "",
       "1200", 1, 3, "9600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TConfigRecord cfg = SwitchFixture::QuietConfig();
    cfg.BaudRate = c.baudRate;
    cfg.InitString = *c.callerNumber ? "ATQ0V1X4M0+VCID=1" : "ATQ0V1X4M0";
    SwitchFixture f(Monday(9, 0), cfg);
    f.modem.callerNumber = c.callerNumber;
    f.modem.RingAt(kRingAt);
    f.modem.DataCallAnswered(c.report, kCarrierAfter);
    // The CONNECT line is in by 3.1 s; the caller types a little later.
    if (*c.callerSends) f.modem.NoiseAt(kRingAt + kCarrierAfter + Ms(300), c.callerSends);
    EXPECT_EQ(f.Run().exitCode, c.exitCode);
    EXPECT_TRUE(Has(f.Log(), std::string("   √ Modem Connect At ") + c.rate + "bps\r\n")) << f.Log();
  }
}

// The first bytes of callers as they come, at times after the carrier.
using Script = std::vector<std::pair<sim::SimClock::Micros, std::string>>;

TEST(MailerWindow, CallersExitCodesAndLogLines) {
  const std::string ifcicoInq = "\x11\r**EMSI_INQC816**EMSI_INQC816\xF1\xAE\r\x11";
  const struct {
    const char* name;
    Script script;
    bool mailerOption;
    int exitCode;
    const char* mailer;  // in the log and TARNWICK.STA; empty for a person
    double lowest, highest;  // seconds from the carrier to the switch's end
  } cases[] = {
      // ifcico: one CR at once, its EMSI_INQ after 4.5 s of silence
      {"ifcico", {{Ms(50), "\r"}, {Ms(4600), ifcicoInq}}, true, 248, "EMSI", 4.6, 5.2},
      {"an EMSI_DAT packet, lower case", {{Ms(500), "**emsi_dat0052{EMSI}"}}, true, 248, "EMSI",
       0.5, 1.2},
      {"flow control and noise before EMSI", {{Ms(500), std::string("\x13\0\n\x11", 4) + "**EMSI_INQ"}},
       true, 248, "EMSI", 0.5, 1.2},
      {"a lone 0xF1", {{Ms(500), "\xF1"}}, true, 249, "YooHoo", 0.5, 1.2},
      {"a lone 0xAE after a CR", {{Ms(500), "\r\xAE"}}, true, 250, "TSYNC", 0.5, 1.2},
      {"0xAE after a letter", {{Ms(500), "a\xAE"}}, true, 3, "", 0.5, 1.2},
      {"a person pressing ESC", {{Ms(500), "\x1B"}}, true, 3, "", 0.5, 1.2},
      {"a person typing", {{Ms(500), "hello"}}, true, 3, "", 0.5, 1.2},
      {"a signature that goes wrong", {{Ms(500), "**EMSI_INX"}}, true, 3, "", 0.5, 1.2},
      {"a silent caller", {}, true, 3, "", 10.0, 11.2},
      {"a caller's CR alone", {{Ms(50), "\r"}}, true, 3, "", 10.0, 11.2},
      {"--mailer off", {{Ms(500), ifcicoInq}}, false, 3, "", 2.0, 3.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SwitchFixture f(Monday(9, 0));
    f.t.sw->options.mailer = c.mailerOption;
    f.modem.RingAt(kRingAt);
    f.modem.DataCallAnswered("CONNECT 9600", kCarrierAfter);
    for (const auto& [after, bytes] : c.script)
      f.modem.NoiseAt(kRingAt + kCarrierAfter + Ms(100) + after, bytes);
    EXPECT_EQ(f.Run().exitCode, c.exitCode);
    ASSERT_FALSE(f.modem.answeredAt.empty());
    const double took = SecondsSince(f, f.modem.answeredAt.front() + kCarrierAfter);
    EXPECT_GE(took, c.lowest);
    EXPECT_LE(took, c.highest);

    const std::string log = f.Log();
    const std::string line = *c.mailer ? std::string("   √ Mailer Connect At 9600bps (") + c.mailer + ")"
                                       : std::string("   √ Modem Connect At 9600bps");
    EXPECT_TRUE(Has(log, line + "\r\n")) << log;
    // Counted and recorded as a data caller is, and handed over in the same order.
    const TStatsRecord st = f.Stats();
    EXPECT_EQ(st.DataCalls, 1);
    EXPECT_EQ(st.BbsPending, 1);
    EXPECT_TRUE(f.t.dir.Has(kMuteFileName));
    EXPECT_TRUE(f.modem.dtr);
    ASSERT_FALSE(f.t.machine.state.reports.empty());
    const StateFileRecord& last = f.t.machine.state.reports.back().record;
    EXPECT_EQ(last.state, SwitchState::InCall);
    EXPECT_EQ(last.speed, "9600");
    EXPECT_EQ(last.mailer, c.mailer);
    // The switch solicits nothing: after the answer only the banner goes to the caller.
    EXPECT_EQ(f.modem.toCaller, "\fTWK v1.6\r\n");
  }
}

TEST(MailerWindow, TheWindowIsCountedFromTheBannersLastByte) {
  for (const int window : {5, 20}) {
    SCOPED_TRACE(window);
    SwitchFixture f(Monday(9, 0));
    f.t.sw->options.mailer = true;
    f.t.sw->options.mailerWindow = window;
    f.modem.RingAt(kRingAt);
    f.modem.DataCallAnswered("CONNECT 9600", kCarrierAfter);
    EXPECT_EQ(f.Run().exitCode, 3);
    const auto bannerEnd = f.modem.sent.back().at;
    const double took = SecondsSince(f, bannerEnd);
    EXPECT_GE(took, window - 0.02);  // the clock reads hundredths
    EXPECT_LT(took, window + 0.5);
  }
}

TEST(MailerWindow, ACarrierLostInTheWindowEndsItOnTheCarrierLostPath) {
  SwitchFixture f(Monday(9, 0));
  f.t.sw->options.mailer = true;
  f.modem.RingAt(kRingAt);
  f.modem.DataCallAnswered("CONNECT 9600", kCarrierAfter);
  const auto dropAt = kRingAt + kCarrierAfter + Sec(2);
  f.modem.DropCarrierAt(dropAt);
  f.AltKey(Sec(60), kScanAltX);
  EXPECT_EQ(f.Run().exitCode, 0);
  const std::string log = f.Log();
  EXPECT_TRUE(Has(log, " - Carrier Lost (User Hung Up)")) << log;
  EXPECT_FALSE(Has(log, "Connect At")) << log;
  // Back to waiting with the init string at once (the pause after the message), not after
  // the window's ten seconds.
  bool initAgain = false;
  for (const auto& cmd : f.modem.commands)
    if (cmd.at > dropAt && cmd.text.rfind("ATQ0", 0) == 0) {
      initAgain = true;
      EXPECT_LT(static_cast<double>(cmd.at - dropAt) / 1e6, 4.5);
      break;
    }
  EXPECT_TRUE(initAgain);
  EXPECT_EQ(f.Stats().DataCalls, 1);
  EXPECT_EQ(f.Stats().BbsPending, 0);
}

// Without a carrier wire (--carrier connect) the modem's NO CARRIER line is what says the
// caller went; in the window it must not be taken for a person's typing.
TEST(MailerWindow, OnALineWithoutACarrierWire) {
  const struct {
    const char* name;
    const char* callerSends;  // 500 ms after the carrier; nullptr: nothing
    bool hangsUp;             // the caller goes 2 s after the carrier
    int exitCode;
    const char* logged;
  } cases[] = {
      {"EMSI", "**EMSI_INQC816", false, 248, "   √ Mailer Connect At 9600bps (EMSI)"},
      {"a silent caller who hangs up", nullptr, true, 0, " - Carrier Lost (User Hung Up)"},
      {"a person who types and hangs up", "x", true, 3, "   √ Modem Connect At 9600bps"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SwitchFixture f(Monday(9, 0));
    f.t.sw->options.mailer = true;
    f.t.sw->options.carrierFromReports = true;
    f.modem.dcdWire = false;
    f.modem.RingAt(kRingAt);
    f.modem.DataCallAnswered("CONNECT 9600", kCarrierAfter);
    if (c.callerSends) f.modem.NoiseAt(kRingAt + kCarrierAfter + Ms(500), c.callerSends);
    if (c.hangsUp) f.modem.DropCarrierAt(kRingAt + kCarrierAfter + Sec(2));
    f.AltKey(Sec(60), kScanAltX);
    EXPECT_EQ(f.Run().exitCode, c.exitCode);
    EXPECT_TRUE(Has(f.Log(), c.logged)) << f.Log();
  }
}

TEST(MailerDetector, SignaturesAndWhatEndsThem) {
  const struct {
    std::string bytes;
    CallerKind verdict;
  } cases[] = {
      {"**EMSI_INQ", CallerKind::Emsi},
      {"**EmSi_dAt", CallerKind::Emsi},
      {"*\r*EMSI\x11_INQ", CallerKind::Emsi},  // passed-over bytes inside the signature
      {"**EMSI_IN", CallerKind::Undecided},
      {"**EMSI_REQ", CallerKind::Person},
      {"**EMSI_IAT", CallerKind::Person},
      {"***EMSI_INQ", CallerKind::Person},
      {"\xAE", CallerKind::Tsync},
      {"\xF1", CallerKind::YooHoo},
      {"*\xF1", CallerKind::Person},
      {"\x1B[A", CallerKind::Person},
      {"7", CallerKind::Person},
      {std::string("\0\r\n\x11\x13", 5), CallerKind::Undecided},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    MailerDetector d;
    for (const char b : c.bytes) d.Feed(static_cast<std::uint8_t>(b));
    EXPECT_EQ(d.Verdict(), c.verdict);
  }
  MailerDetector d;
  for (const char b : std::string("\xAE" "hello")) d.Feed(static_cast<std::uint8_t>(b));
  EXPECT_EQ(d.Verdict(), CallerKind::Tsync) << "a verdict stands";
}

}  // namespace
}  // namespace tw::test
