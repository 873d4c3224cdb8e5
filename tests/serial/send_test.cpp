// Sending: DTR and RTS before every byte, the CTS and XOFF waits with their time limits, the
// carrier drop that lets a held byte go, and open and close.
#include <gtest/gtest.h>

#include "tests/serial/driver_fixture.h"

namespace tw::test {
namespace {

using sim::Ms;
using sim::Sec;

// Runs the serial driver against a recording line and a simulated clock. Changes to the line, such
// as CTS rising or a byte arriving, are scheduled before the send, because SerialSendByte returns
// only once the byte has gone out or been given up. The Send tests start with port 1 open and
// CtsWait off, and compare the recorded time of a byte with the time the send began. The
// SerialPort tests build their own fixture, since they check opening and closing themselves.
class Send : public ::testing::Test, public DriverFixture {
 protected:
  void SetUp() override {
    driver.CtsWait = false;
    ASSERT_TRUE(driver.SerialOpen(1));
  }
  sim::SimClock& clock = machine.clock;
  // When the byte went out, relative to now.
  sim::SimClock::Micros SendAndTime(std::uint8_t b) {
    // The end time is the one the line recorded for the byte, not the clock after the call, so
    // time the driver spends after transmitting is not counted.
    const auto start = clock.Elapsed();
    driver.SerialSendByte(b);
    EXPECT_FALSE(line->sent.empty());
    return line->sent.back().at - start;
  }
};

TEST_F(Send, RaisesDtrAndRtsAtOpenAndBeforeEveryByte) {
  const int atOpen = line->raises;
  EXPECT_GE(atOpen, 1);
  EXPECT_TRUE(line->dtr && line->rts);
  // Cleared by hand, so that finding both up again proves the sends raised them. The count grows
  // by two for two bytes: the second raise happens though the lines are already up.
  line->dtr = line->rts = false;
  driver.SerialSendByte('A');
  driver.SerialSendByte('T');
  EXPECT_EQ(line->raises, atOpen + 2);
  EXPECT_TRUE(line->dtr && line->rts);
  EXPECT_EQ(line->SentText(), "AT");
}

TEST_F(Send, WaitsForCtsOnlyWhenCtsWaitIsOn) {
  line->lines.cts = false;
  clock.Schedule(clock.Elapsed() + Ms(200), [&] { line->lines.cts = true; });
  EXPECT_LT(SendAndTime('a'), Ms(5));  // CtsWait off
  line->lines.cts = false;
  clock.Schedule(clock.Elapsed() + Ms(200), [&] { line->lines.cts = true; });
  // Set on a port that is already open: the send itself looks at CtsWait, so no reopening is
  // needed.
  driver.CtsWait = true;
  const auto waited = SendAndTime('b');
  EXPECT_GE(waited, Ms(200));
  EXPECT_LT(waited, Ms(250));
}

// Running out of time does not lose the byte: 'a' and 'd' each go out after their three seconds,
// which is why the text is complete.
TEST_F(Send, ACtsThatNeverComesCostsThreeSecondsOnceUntilItIsSeenAgain) {
  driver.CtsWait = true;
  line->lines.cts = false;
  const auto first = SendAndTime('a');
  EXPECT_GE(first, Sec(3));
  EXPECT_LT(first, Sec(3) + Ms(50));
  EXPECT_LT(SendAndTime('b'), Ms(5));  // not waited for again
  line->lines.cts = true;
  SendAndTime('c');                     // seen again
  line->lines.cts = false;
  EXPECT_GE(SendAndTime('d'), Sec(3));  // so the next loss is waited for again
  EXPECT_EQ(line->SentText(), "abcd");
}

TEST_F(Send, XoffHoldsTheByteUntilAnyOtherByteArrives) {
  // XOFF holds only while there is carrier, so DCD has to be up before the send.
  line->lines.dcd = true;
  Arrive("\x13");
  line->ReceiveAt(clock.Elapsed() + Ms(500), "R");
  const auto waited = SendAndTime('x');
  EXPECT_GE(waited, Ms(500));
  EXPECT_LT(waited, Ms(520));
  // The byte that ends the hold is also kept as data, while the XOFF itself never reaches the
  // reader.
  EXPECT_EQ(ReadAll(), "R");
}

TEST_F(Send, ACarrierDropDuringXoffLetsTheByteGo) {
  line->lines.dcd = true;
  Arrive("\x13");
  // 700 ms is far below the ten-second limit on an XOFF, so a release at that moment cannot be the
  // time limit.
  clock.Schedule(clock.Elapsed() + Ms(700), [&] { line->lines.dcd = false; });
  const auto waited = SendAndTime('x');
  EXPECT_GE(waited, Ms(700));
  EXPECT_LT(waited, Ms(720));
  EXPECT_TRUE(driver.TransmitHeld.load());  // still held: only the carrier let it go
}

TEST_F(Send, XoffWithoutCarrierDoesNotHold) {
  Arrive("\x13");
  EXPECT_LT(SendAndTime('x'), Ms(5));
}

TEST_F(Send, AnXoffNeverLiftedHoldsTenSecondsOnceThenIsStale) {
  line->lines.dcd = true;
  Arrive("\x13");
  const auto first = SendAndTime('a');
  EXPECT_GE(first, Sec(10));
  EXPECT_LT(first, Sec(10) + Ms(50));
  EXPECT_LT(SendAndTime('b'), Ms(5));  // the same XOFF holds nothing more
  Arrive("\x13");                       // a new one does
  EXPECT_GE(SendAndTime('c'), Sec(10));
  EXPECT_EQ(line->SentText(), "abc");
}

TEST_F(Send, ATransmitterThatNeverEmptiesGivesUpAfterOneSecond) {
  struct StuckLine : sim::RecordingLine {
    using RecordingLine::RecordingLine;
    bool TransmitterEmpty() override { return false; }
  };
  auto stuck = std::make_shared<StuckLine>(clock);
  machine.lines.line = stuck;
  // SetUp already opened the port on the ordinary line. Opening again after the swap makes the
  // driver take the stuck one, so the results are read from `stuck` and not from `line`.
  ASSERT_TRUE(driver.SerialOpen(1));
  const auto start = clock.Elapsed();
  driver.SerialSendByte('z');
  ASSERT_EQ(stuck->sent.size(), 1u);
  EXPECT_GE(stuck->sent[0].at - start, Sec(1));
  EXPECT_LT(stuck->sent[0].at - start, Sec(1) + Ms(50));
}

TEST(SerialPort, OpenRefusesPortsOutsideOneToFourAndLeavesAnOpenPortOpen) {
  DriverFixture f;
  ASSERT_TRUE(f.driver.SerialOpen(3));
  for (int port : {0, 5, -1, 256}) {
    EXPECT_FALSE(f.driver.SerialOpen(port)) << port;
    EXPECT_TRUE(f.driver.PortOpen());
  }
  // Still one open and no close: the port number is checked before the open port is touched.
  EXPECT_EQ(f.machine.lines.opens, 1);
  EXPECT_FALSE(f.line->closed);
}

TEST(SerialPort, OpenOnAnOpenPortClosesItFirst) {
  DriverFixture f;
  ASSERT_TRUE(f.driver.SerialOpen(1));
  // The same line serves both opens, so the flag is cleared to make sure a later true comes from
  // the second one.
  f.line->closed = false;
  ASSERT_TRUE(f.driver.SerialOpen(2));
  EXPECT_TRUE(f.line->closed);  // the old line let go
  EXPECT_EQ(f.machine.lines.opens, 2);
  EXPECT_EQ(f.machine.lines.openedPort, 2);
  f.line->Receive("x");  // the new line's handler is live
  EXPECT_TRUE(f.driver.SerialDataReady());
}

TEST(SerialPort, CloseOnAClosedPortDoesNothing) {
  DriverFixture f;
  f.driver.SerialClose();
  EXPECT_FALSE(f.line->closed);
  ASSERT_TRUE(f.driver.SerialOpen(1));
  f.driver.SerialClose();
  // The real close just above set the flag; clearing it lets the repeated close show that it does
  // not reach the line.
  f.line->closed = false;
  f.driver.SerialClose();
  EXPECT_FALSE(f.line->closed);
  EXPECT_FALSE(f.driver.SerialCarrier());
  f.driver.SerialSendByte('x');  // nowhere to go, and no harm
  EXPECT_TRUE(f.line->sent.empty());
}

TEST(SerialPort, ALineThatWillNotOpenSaysWhy) {
  DriverFixture f;
  f.machine.lines.line = nullptr;
  EXPECT_FALSE(f.driver.SerialOpen(1));
  EXPECT_NE(f.driver.OpenError().find("no simulated line"), std::string::npos);
  EXPECT_FALSE(f.driver.PortOpen());
}

TEST(SerialPort, TheEndOfProgramHookClosesThePortAndDtrStaysUp) {
  DriverFixture f;
  ASSERT_TRUE(f.driver.SerialOpen(1));
  f.machine.exitChain.Run();
  EXPECT_TRUE(f.line->closed);
  EXPECT_FALSE(f.driver.PortOpen());
  EXPECT_TRUE(f.line->dtr && f.line->rts);
}

TEST(SerialPort, DriverStartTurnsCtsWaitOn) {
  DriverFixture f;
  // Start sets CtsWait whatever it was before, so a caller that wants it off must clear it after
  // Start.
  f.driver.CtsWait = false;
  f.driver.Start(f.machine.exitChain);
  EXPECT_TRUE(f.driver.CtsWait);
}

TEST(SerialPort, CarrierIsDcd) {
  DriverFixture f;
  ASSERT_TRUE(f.driver.SerialOpen(1));
  EXPECT_FALSE(f.driver.SerialCarrier());
  f.line->lines.dcd = true;
  EXPECT_TRUE(f.driver.SerialCarrier());
}

}  // namespace
}  // namespace tw::test
