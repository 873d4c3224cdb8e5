// The modem model through the driver, as the switch's behaviour tests will use it.
#include "platform/sim/sim_modem.h"

#include <gtest/gtest.h>

#include "switch/serial/modem_strings.h"
#include "tests/serial/driver_fixture.h"

namespace tw::test {
namespace {

using sim::Ms;
using sim::Sec;

class Modem : public ::testing::Test, public DriverFixture {
 protected:
  void SetUp() override {
    driver.CtsWait = false;
    ASSERT_TRUE(driver.SerialOpen(1));
  }
  void Command(const std::string& text) {
    SendModemString(driver, machine.clock, text + "\r", 0);
  }
  // Lets virtual time pass, gathering what the modem says.
  std::string Until(sim::SimClock::Micros at) {
    std::string heard;
    while (machine.clock.Elapsed() < at) {
      machine.clock.Nap();
      heard += ReadAll();
    }
    return heard;
  }
  sim::SimModem& modem = sim::InstallModem(machine);
};

TEST_F(Modem, AnswersCommandsAndRecordsThem) {
  Command("ATQ0V1X4M0");
  EXPECT_EQ(Until(Ms(100)), "\r\nOK\r\n");
  Command("ATG");
  EXPECT_EQ(Until(Ms(200)), "\r\nERROR\r\n");
  Command("ATS7=30S7?");
  EXPECT_EQ(Until(Ms(300)), "\r\n030\r\n\r\nOK\r\n");
  Command("ATV0");
  EXPECT_EQ(Until(Ms(400)), "0\r");
  EXPECT_EQ(modem.Commands(), "ATQ0V1X4M0|ATG|ATS7=30S7?|ATV0|");
}

TEST_F(Modem, EchoesOnlyWhenAsked) {
  Command("ATE1");
  Until(Ms(100));
  Command("AT");
  EXPECT_EQ(Until(Ms(200)), "AT\r\r\nOK\r\n");
}

TEST_F(Modem, RingsAtTheirTimes) {
  modem.RingsAt(Sec(5), 2, Sec(6));
  EXPECT_EQ(Until(Sec(5) - Ms(1)), "");
  EXPECT_EQ(Until(Sec(5) + Ms(1)), "\r\nRING\r\n");
  EXPECT_EQ(Until(Sec(12)), "\r\nRING\r\n");
  EXPECT_EQ(modem.s[1], 2);
}

TEST_F(Modem, ADataCallRaisesTheCarrierAndConnectsAfterAnswer) {
  modem.RingAt(Sec(1));
  modem.DataCallAnswered("CONNECT 2400", Sec(4));
  Until(Sec(2));
  Command("ATA");
  EXPECT_FALSE(driver.SerialCarrier());
  EXPECT_EQ(Until(Sec(6) - Ms(10)), "");
  EXPECT_EQ(Until(Sec(6) + Ms(50)), "\r\nCONNECT 2400\r\n");
  EXPECT_TRUE(driver.SerialCarrier());
  EXPECT_TRUE(modem.OnLine());
  for (unsigned char c : std::string("Hi\r\n")) driver.SerialSendByte(c);
  EXPECT_EQ(modem.toCaller, "Hi\r\n");  // on line: not commands
  modem.DropCarrierAt(Sec(10));
  EXPECT_EQ(Until(Sec(11)), "\r\nNO CARRIER\r\n");
  EXPECT_FALSE(driver.SerialCarrier());
  ASSERT_EQ(modem.answeredAt.size(), 1u);
}

TEST_F(Modem, AVoiceCallNeverBringsACarrier) {
  modem.VoiceCallAnswered(Sec(20));
  Command("ATA");
  EXPECT_TRUE(modem.OffHook());
  EXPECT_EQ(Until(Sec(19)), "");
  EXPECT_FALSE(driver.SerialCarrier());
  EXPECT_EQ(Until(Sec(21)), "\r\nNO CARRIER\r\n");
  EXPECT_FALSE(modem.OffHook());
}

// As on a Hayes modem, any byte while it answers ends the answer: the A of ATH0 is spent on
// that, so the rest is no command.
TEST_F(Modem, HangingUpBeforeTheCarrierCancelsTheCall) {
  modem.DataCallAnswered("CONNECT 9600", Sec(4));
  Command("ATA");
  Until(Sec(1));
  Command("ATH0");
  EXPECT_EQ(Until(Sec(10)), "\r\nNO CARRIER\r\n");
  EXPECT_FALSE(driver.SerialCarrier());
  EXPECT_FALSE(modem.OffHook());
}

TEST_F(Modem, XoffHoldsTheSwitchUntilXonWhileTheCarrierIsUp) {
  modem.DataCallAnswered("CONNECT 2400", Ms(100));
  Command("ATA");
  Until(Ms(300));
  modem.XoffAt(Ms(400));
  modem.XonAt(Ms(900));
  modem.NoiseAt(Ms(950), "\x7f~");
  Until(Ms(500));
  driver.SerialSendByte('x');
  EXPECT_GE(machine.clock.Elapsed(), Ms(900));
  EXPECT_EQ(Until(Sec(1)), "\x7f~");
}

// The ring count belongs to one caller: eight seconds without a ring and it starts again.
TEST_F(Modem, ACallerWhoStopsRingingIsGone) {
  modem.RingsAt(Sec(1), 2, Sec(6));
  modem.RingAt(Sec(30));
  Until(Sec(8));
  EXPECT_EQ(modem.s[1], 2);
  Until(Sec(31));
  EXPECT_EQ(modem.s[1], 1);
}

TEST_F(Modem, CallerIdComesAPauseAfterTheFirstRing) {
  Command("AT+VCID=1");
  Until(Ms(100));
  modem.callerNumber = "5551234";
  modem.RingsAt(Sec(1), 2, Sec(6));
  EXPECT_EQ(Until(Sec(1) + Ms(100)), "\r\nRING\r\n");
  const std::string report = Until(Sec(2));
  EXPECT_EQ(report.substr(0, 9), "\r\nDATE = ");
  EXPECT_NE(report.find("\r\nNMBR = 5551234\r\n"), std::string::npos) << report;
  EXPECT_EQ(Until(Sec(8)), "\r\nRING\r\n");  // once a call
}

// The modem's own command set on the simulated line: S0 answers, +++ with its guard time
// returns to commands while the call stays up, ATH0 ends it.
TEST_F(Modem, AutoAnswerAndEscapeAreTheModems) {
  Command("ATS0=1");
  Until(Ms(100));
  modem.DataCallAnswered("CONNECT 2400", Sec(2));
  modem.RingAt(Sec(1));
  EXPECT_EQ(Until(Sec(4) + Ms(100)), "\r\nRING\r\n\r\nCONNECT 2400\r\n");
  ASSERT_EQ(modem.answeredAt.size(), 1u);
  EXPECT_LT(modem.answeredAt[0] - Sec(1), Ms(1));
  for (unsigned char c : std::string("+++")) driver.SerialSendByte(c);
  EXPECT_EQ(Until(Sec(5)), "");
  EXPECT_EQ(Until(Sec(5) + Ms(200)), "\r\nOK\r\n");
  EXPECT_TRUE(driver.SerialCarrier());
  EXPECT_EQ(modem.toCaller, "+++");
  Command("ATH0");
  EXPECT_EQ(Until(Sec(6)), "\r\nOK\r\n");
  EXPECT_FALSE(driver.SerialCarrier());
  EXPECT_EQ(modem.Commands(), "ATS0=1|ATH0|");
}

TEST_F(Modem, CtsCanBeTakenAway) {
  modem.CtsAt(Ms(10), false);
  modem.CtsAt(Ms(800), true);
  Until(Ms(20));
  driver.CtsWait = true;
  driver.SerialSendByte('A');
  EXPECT_GE(machine.clock.Elapsed(), Ms(800));
}

}  // namespace
}  // namespace tw::test
