// Ring reports, data callers and voice callers, end to end on the simulated machine.
#include <gtest/gtest.h>

#include <functional>

#include "formats/mute_record.h"
#include "formats/stats_record.h"
#include "tests/core/switch_fixture.h"

namespace tw::test {
namespace {

TEST(RingScan, ReportsThatStartAnAnswer) {
  const struct {
    std::string text;
    bool answers;
  } cases[] = {
      {"\r\nRING\r\n", true},
      {"ING\r\n", true},  // the first letter lost
      {"RIN", true},
      {"\r\nRINGING\r\n", true},
      {"R I N G\r\n", false},
      {std::string(99, 'x') + "RING\r\n", false},  // 101st character empties the buffer
      {std::string(98, 'x') + "RING\r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The modem sends no result codes (Q1), so the line buffer holds the report alone and
    // not the "OK" to the init string before it.
    TConfigRecord cfg = SwitchFixture::QuietConfig();
    cfg.InitString = "ATQ1V1X4M0";
    SwitchFixture f(Monday(9, 0), cfg);
    f.modem.NoiseAt(Sec(2), c.text);
    f.AltKey(Sec(30), kScanAltX);
    EXPECT_EQ(f.Run().exitCode, 0);
    EXPECT_EQ(!f.modem.answeredAt.empty(), c.answers);
    EXPECT_EQ(Has(f.Log(), " ^ Ring Detected at 09:00"), c.answers);
  }
}

TEST(DataCaller, ConnectReportsAndExitCodes) {
  const struct {
    const char* report;
    std::uint16_t baudRate;
    const char* modifier;
    int exitCode;
    const char* rate;
  } cases[] = {
      {"CONNECT 2400/ARQ", 1, "0", 2, "2400"},
      {"CONNECT 9600", 1, "0", 3, "9600"},
      {"CONNECT 19200", 1, "0", 4, "19200"},
      {"CONNECT 12000", 1, "0", 1, "1200"},
      {"CONNECT 14400", 1, "0", 2, "2400"},
      {"CONNECT 9600", 1, "10", 13, "9600"},
      {"CONNECT 14400", 3, "7", 11, "19200"},
      {"CONNECT", 5, "240", 246, "57600"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.report);
    TConfigRecord cfg = SwitchFixture::QuietConfig();
    cfg.BaudRate = c.baudRate;
    cfg.ExitCodeModifier = c.modifier;
    SwitchFixture f(Monday(9, 0), cfg);
    f.modem.RingAt(Sec(2));
    f.modem.DataCallAnswered(c.report, Sec(1));
    const auto r = f.Run();
    EXPECT_EQ(r.exitCode, c.exitCode);
    // The banner is the last thing sent, after the answer; DTR stays up for the BBS.
    const std::string sent = f.modem.SentText();
    EXPECT_EQ(sent.substr(sent.size() - 11), "\fTWK v1.6\r\n");
    EXPECT_TRUE(f.modem.dtr);
    EXPECT_TRUE(f.modem.closed);
    const std::string log = f.Log();
    EXPECT_TRUE(Has(log, "\r\n     ^ Ring Detected at 09:00\r\n       √ Modem Connect At " +
                             std::string(c.rate) + "bps\r\n"))
        << log;
    const TStatsRecord st = f.Stats();
    EXPECT_EQ(st.DataCalls, 1);
    EXPECT_EQ(st.BbsPending, 1);
    EXPECT_TRUE(f.t.dir.Has(kMuteFileName));
    const double took =
        static_cast<double>(f.t.machine.clock.Elapsed() - f.modem.answeredAt.front()) / 1e6;
    // carrier after 1 s, then the report (which ends with its CONNECT line, whether it names
    // a speed or not), then the pause of two to three seconds before leaving
    EXPECT_GT(took, 1 + 2);
    EXPECT_LT(took, 1 + 3.5);
  }
}

TEST(DataCaller, ConnectLineNamesThePortAndSpeed) {
  TConfigRecord cfg = SwitchFixture::QuietConfig();
  cfg.ComPort = 1;
  SwitchFixture f(Monday(9, 0), cfg);
  f.modem.RingAt(Sec(2));
  f.modem.DataCallAnswered("CONNECT 14400", Sec(1));
  // Look at the screen while the switch pauses after the banner.
  std::string row6;
  f.t.machine.clock.Schedule(Sec(2) + Sec(2) + Ms(500), [&] { row6 = f.Row(6); });
  f.Run();
  EXPECT_TRUE(Has(row6, " ■ CONNECT On Com2 At 2400bps Successful.")) << row6;
}

TEST(DataCaller, CarrierWaitEndsAtTheFirstCarrier) {
  SwitchFixture f(Monday(9, 0));
  f.modem.RingAt(Sec(2));
  f.modem.DataCallAnswered("CONNECT 2400", Sec(4));
  f.Run();
  ASSERT_GE(f.modem.sent.size(), 11u);
  const auto bannerAt = f.modem.sent[f.modem.sent.size() - 11].at;
  const double waited = static_cast<double>(bannerAt - f.modem.answeredAt.front()) / 1e6;
  EXPECT_GT(waited, 4.0);
  EXPECT_LT(waited, 4.2);
}

TEST(DataCaller, CarrierLostDuringThePauseGoesBackToWaiting) {
  SwitchFixture f(Monday(9, 0));
  f.modem.RingAt(Sec(2));
  f.modem.DataCallAnswered("CONNECT 2400", Sec(1));
  f.modem.DropCarrierAt(Sec(3) + Ms(500));
  std::string row1;
  f.t.machine.clock.Schedule(Sec(7), [&] { row1 = f.Row(1); });
  f.AltKey(Sec(20), kScanAltX);
  EXPECT_EQ(f.Run().exitCode, 0);
  EXPECT_TRUE(Has(row1, " ■ Carrier Lost... Reseting.")) << row1;
  EXPECT_TRUE(Has(f.Log(), "     - Carrier Lost (User Hung Up)\r\n"));
  EXPECT_EQ(f.t.sw->stats.DataCalls, 1);
  EXPECT_EQ(f.Stats().DataCalls, 1);  // the call stays counted in the file too
  EXPECT_EQ(f.modem.commands.back().text, "ATQ0V1X4M0");  // the modem set up again
}

TEST(Answer, AKeyDuringTheAnswerInterruptsTheAttemptAndHangsUp) {
  SwitchFixture f(Monday(9, 0));
  f.modem.RingAt(Sec(2));
  f.modem.DataCallAnswered("CONNECT 2400", Sec(5));
  f.Key(Sec(2) + Ms(60), ' ');  // while the answer string goes out
  f.AltKey(Sec(20), kScanAltX);
  EXPECT_EQ(f.Run().exitCode, 0);
  EXPECT_TRUE(Has(f.Log(), "     ! Carrier Attempt Interrupted  (Phone Answered?)\r\n"));
  ASSERT_GE(f.modem.commands.size(), 3u);
  EXPECT_EQ(f.modem.commands[1].text, "ATA");
  EXPECT_EQ(f.modem.commands[2].text, "ATH0");
  EXPECT_LT(f.modem.commands[2].at - f.modem.commands[1].at, Ms(100));  // at once, no carrier wait
}

TEST(Answer, TheAnswerStringIsPacedTenMillisecondsABYte) {
  SwitchFixture f(Monday(9, 0));
  f.modem.RingAt(Sec(2));
  f.AltKey(Sec(40), kScanAltX);
  f.Run();
  std::vector<sim::SimClock::Micros> at;
  for (const auto& b : f.modem.sent) at.push_back(b.at);
  // Find "ATA\r" in what was sent and check the gaps.
  const std::string sent = f.modem.SentText();
  const auto pos = sent.find("ATA\r");
  ASSERT_NE(pos, std::string::npos);
  for (std::size_t i = pos + 1; i < pos + 4; ++i) {
    EXPECT_GE(at[i] - at[i - 1], Ms(10));
    EXPECT_LT(at[i] - at[i - 1], Ms(11));
  }
}

TEST(VoiceCaller, RingsThroughAndHangsUpAnsweredOrNot) {
  const struct {
    const char* name;
    bool mute;
    bool answer;
  } cases[] = {
      {"unanswered", false, false},
      {"answered", false, true},
      {"muted", true, false},
  };
  std::vector<double> ringTimes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TConfigRecord cfg = SwitchFixture::QuietConfig();
    cfg.MuteOnStart = c.mute ? 1 : 0;
    cfg.HangUpRings = "2";
    cfg.RingLength = "1";
    cfg.RingDelay = "500";
    cfg.CarrierWait = "5";
    SwitchFixture f(Monday(9, 0), cfg);
    f.modem.RingAt(Sec(2));
    std::string row8;
    std::uint8_t row8attr = 0;
    // In the first ring: the answer key is Alt-X, which the main loop then acts on.
    if (c.answer) f.AltKey(Sec(2) + Sec(5) + Ms(50), kScanAltX);
    else f.AltKey(Sec(60), kScanAltX);
    f.t.machine.clock.Schedule(Sec(2) + Sec(5) + Ms(10), [&] {
      row8 = f.Row(8);
      row8attr = f.t.At(2, 8).attr;
    });
    EXPECT_EQ(f.Run().exitCode, 0);
    const std::string log = f.Log();
    EXPECT_TRUE(Has(log, "       * Voice Caller Detected (No Carrier Present/Failed Connection)\r\n"));
    EXPECT_TRUE(Has(log, c.answer ? "     % Notification Interrupted (Phone Answered)\r\n"
                                  : "     v Notification Failed\r\n"));
    EXPECT_EQ(f.t.sw->stats.VoiceCalls, 1);
    // After the ring: hang up, then the modem set up again.
    ASSERT_GE(f.modem.commands.size(), 4u);
    EXPECT_EQ(f.modem.commands[2].text, "ATH0");
    EXPECT_EQ(f.modem.commands[3].text, "ATQ0V1X4M0");
    const auto& tones = f.t.machine.speaker.tones;
    int sounding = 0;
    for (const auto& tone : tones) sounding += tone.hz != 0;
    if (c.mute) {
      EXPECT_EQ(sounding, 0);
      EXPECT_TRUE(Has(row8, " ■ VOICE USER ON-LINE! (Failed Connection)"));
      EXPECT_EQ(row8attr, 0x80 | kYellow);
    } else if (!c.answer) {
      EXPECT_EQ(sounding, 3 * 2 * 2);  // three rings of two pairs of two tones
    } else {
      EXPECT_EQ(sounding, 2);  // the pair under way when the key came finishes
    }
    const auto& commands = f.modem.commands;
    const double ringing =
        static_cast<double>(commands[2].at - commands[1].at) / 1e6 - 5;  // less the wait
    if (!c.answer) {
      EXPECT_NEAR(ringing, 3 * (0.2 + 0.5), 1.1);  // the wait is 4 to 5 s, the rings 2.1 s
      ringTimes.push_back(ringing);
    }
  }
  ASSERT_EQ(ringTimes.size(), 2u);
  EXPECT_NEAR(ringTimes[0], ringTimes[1], 0.05);  // silent rings take as long as heard ones
}

// A voice call set up to ring twice, briefly, after a five-second carrier wait.
TConfigRecord ShortRings(bool mute) {
  TConfigRecord cfg = SwitchFixture::QuietConfig();
  cfg.MuteOnStart = mute ? 1 : 0;
  cfg.HangUpRings = "2";
  cfg.RingLength = "1";
  cfg.RingDelay = "500";
  cfg.CarrierWait = "5";
  return cfg;
}

// Calls `look` once, when the hang-up command has gone out: the outcome of the ring is on
// row 8 by then and the record has been counted.
void WhenHungUp(SwitchFixture& f, std::function<void()> look) {
  f.modem.onSend = [&f, look, done = false](std::uint8_t b) mutable {
    // The byte is on the line already; the modem reads the command after this.
    if (!done && b == '\r' && f.modem.SentText().ends_with("ATH0\r")) {
      done = true;
      look();
    }
  };
}

TEST(VoiceCaller, TheOutcomeReplacesTheWholeOfRowEight) {
  const struct {
    const char* name;
    bool mute;
    bool answer;
    const char* row8;
  } cases[] = {
      {"muted, answered", true, true, " ■ Interrupted.  (Phone Answered)    "},
      {"muted, unanswered", true, false, " ■ Notification Failed... "},
      {"heard, unanswered", false, false, " ■ Notification Failed... "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SwitchFixture f(Monday(9, 0), ShortRings(c.mute));
    f.modem.RingAt(Sec(2));
    if (c.answer) f.Key(Sec(2) + Sec(5) + Ms(50), ' ');
    f.AltKey(Sec(30), kScanAltX);
    std::string row8;
    std::vector<std::uint8_t> attrs;
    WhenHungUp(f, [&] {
      row8 = f.Row(8);
      for (int col = 1; col <= kScreenColumns; ++col) attrs.push_back(f.t.At(col, 8).attr);
    });
    EXPECT_EQ(f.Run().exitCode, 0);
    std::string expected = Cp(c.row8);
    expected.resize(kScreenColumns, ' ');
    EXPECT_EQ(row8, expected);
    std::string blinking;  // the columns still blinking once the outcome is shown
    for (std::size_t i = 0; i < attrs.size(); ++i)
      if (attrs[i] & 0x80) blinking += std::to_string(i + 1) + " ";
    EXPECT_EQ(blinking, "");
  }
}

// The counts reach TARNWICK.DAT as they change, so a quit, a signal or a power cut after a
// call loses none of them.
TEST(Counts, EveryCountIsInTheFileAsSoonAsItChanges) {
  const struct {
    const char* name;
    bool data;
    bool answer;
  } cases[] = {
      {"voice, unanswered", false, false},
      {"voice, answered", false, true},
      {"data, carrier lost", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SwitchFixture f(Monday(9, 0), ShortRings(false));
    f.modem.RingAt(Sec(2));
    if (c.data) {
      f.modem.DataCallAnswered("CONNECT 2400", Sec(1));
      f.modem.DropCarrierAt(Sec(3) + Ms(500));
    }
    if (c.answer) f.Key(Sec(2) + Sec(5) + Ms(50), ' ');
    f.AltKey(Sec(30), kScanAltX);
    std::optional<TStatsRecord> duringTheCall;
    if (!c.data) WhenHungUp(f, [&] { duringTheCall = f.Stats(); });
    else f.t.machine.clock.Schedule(Sec(5), [&] { duringTheCall = f.Stats(); });
    EXPECT_EQ(f.Run().exitCode, 0);
    ASSERT_TRUE(duringTheCall.has_value());
    EXPECT_EQ(duringTheCall->VoiceCalls, c.data ? 0 : 1);
    EXPECT_EQ(duringTheCall->DataCalls, c.data ? 1 : 0);
    EXPECT_EQ(f.Stats(), f.t.sw->stats);  // after the quit: what the information screen shows
  }
}

}  // namespace
}  // namespace tw::test
