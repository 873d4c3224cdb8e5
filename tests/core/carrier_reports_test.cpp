// Lines without a carrier wire. With --carrier connect the modem's CONNECT line after the answer
// is the carrier and names the speed, a NO CARRIER line from the modem before the switch leaves
// takes it back, and a line that fails loses it; without the option such a call is a voice caller, and the log says why.
#include <gtest/gtest.h>

#include "tests/core/switch_fixture.h"

namespace tw::test {
namespace {

constexpr char kHint[] = " ! the modem said CONNECT but the line shows no carrier; see --carrier";

TEST(CarrierFromReports, ConnectIsTheCarrierOnlyWhenTold) {
  const struct {
    const char* name;
    bool dcdWire, fromReports;
    const char* report;  // nullptr: a voice call
    int exitCode;
    const char* logged;
    bool hint;
  } cases[] = {
      {"no wire, told", false, true, "CONNECT 57600", 6, "   √ Modem Connect At 57600bps", false},
      {"no wire, told, no speed", false, true, "CONNECT", 2, "   √ Modem Connect At 2400bps", false},
      {"no wire, voice caller", false, true, nullptr, 0, "   * Voice Caller Detected", false},
      {"no wire, not told", false, false, "CONNECT 57600", 0, "   * Voice Caller Detected", true},
      {"wire, not told", true, false, "CONNECT 57600", 6, "   √ Modem Connect At 57600bps", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TConfigRecord cfg = SwitchFixture::QuietConfig();
    cfg.CarrierWait = "5";
    cfg.RingLength = "1";
    SwitchFixture f(Monday(9, 0), cfg);
    f.t.sw->options.carrierFromReports = c.fromReports;
    f.modem.dcdWire = c.dcdWire;
    f.modem.s[7] = 3;  // a voice call's NO CARRIER comes within the switch's carrier wait
    f.modem.RingAt(Sec(2));
    if (c.report) f.modem.DataCallAnswered(c.report, Sec(1));
    else f.modem.VoiceCallAnswered();
    f.AltKey(Sec(60), kScanAltX);
    const auto r = f.Run();
    EXPECT_EQ(r.exitCode, c.exitCode);
    const std::string log = f.Log();
    EXPECT_TRUE(Has(log, c.logged)) << log;
    EXPECT_EQ(Has(log, kHint), c.hint) << log;
    if (c.exitCode != 0) {
      const double took =
          static_cast<double>(f.t.machine.clock.Elapsed() - f.modem.answeredAt.front()) / 1e6;
      EXPECT_LT(took, 1 + 3.5);  // the CONNECT line is the whole report: no wait for more
      EXPECT_EQ(f.Stats().BbsPending, 1);
    }
  }
}

// A caller who hangs up during the greeting: the modem's NO CARRIER after the CONNECT takes the
// carrier back, so no BBS is started on a dead call.
TEST(CarrierFromReports, NoCarrierAfterTheGreetingIsACallerGone) {
  SwitchFixture f(Monday(9, 0));
  f.t.sw->options.carrierFromReports = true;
  f.modem.dcdWire = false;
  f.modem.RingAt(Sec(2));
  f.modem.DataCallAnswered("CONNECT 57600", Sec(1));
  f.modem.NoiseAt(Sec(3) + Ms(500), "hello");
  f.modem.DropCarrierAt(Sec(4));  // during the pause after the banner
  f.AltKey(Sec(30), kScanAltX);
  EXPECT_EQ(f.Run().exitCode, 0);
  const std::string log = f.Log();
  EXPECT_TRUE(Has(log, " - Carrier Lost (User Hung Up)")) << log;
  EXPECT_FALSE(Has(log, "Modem Connect")) << log;
  EXPECT_EQ(f.Stats().BbsPending, 0);
}

// Once CONNECT has been taken as the carrier, only the line can take it back: a line that
// fails before the switch leaves is a lost line, not a caller handed to the BBS.
TEST(CarrierFromReports, ALineThatFailsAfterConnectLosesTheCall) {
  TConfigRecord cfg = SwitchFixture::QuietConfig();
  SwitchFixture f(Monday(9, 0), cfg);
  f.t.sw->options.carrierFromReports = true;
  f.modem.dcdWire = false;
  f.modem.RingAt(Sec(2));
  f.modem.DataCallAnswered("CONNECT 57600", Sec(1));
  f.t.machine.lines.LoseAt(Sec(4));  // during the pause after the banner
  f.AltKey(Sec(30), kScanAltX);
  EXPECT_EQ(f.Run().exitCode, 0);
  const std::string log = f.Log();
  EXPECT_TRUE(Has(log, " ! Line Lost On Com1")) << log;
  EXPECT_FALSE(Has(log, "Modem Connect")) << log;
  EXPECT_EQ(f.Stats().BbsPending, 0);
}

}  // namespace
}  // namespace tw::test
