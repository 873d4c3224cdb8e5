// The receive ring: 2049 positions holding at most 2048 bytes, the wrap at position 2048,
// and the flow-control bytes that never reach it.
#include <gtest/gtest.h>

#include "tests/serial/driver_fixture.h"

namespace tw::test {
namespace {

// Each test gets a new fixture and so an empty ring. The port is opened in SetUp because a fatal
// assertion returns from its function, which a constructor does not allow.
class ReceiveRing : public ::testing::Test, public DriverFixture {
 protected:
  void SetUp() override { ASSERT_TRUE(driver.SerialOpen(1)); }
};

TEST_F(ReceiveRing, HoldsAtMost2048AndTakesTheNextByteOnceOneIsRead) {
  ArriveRepeated('a', 2048);
  EXPECT_EQ(driver.ReceiveCount.load(), 2048);
  Arrive("X");  // full: dropped
  EXPECT_EQ(driver.ReceiveCount.load(), 2048);
  EXPECT_EQ(driver.SerialReadByte(), 'a');
  Arrive("Y");
  EXPECT_EQ(driver.ReceiveCount.load(), 2048);
  const std::string all = ReadAll();
  // One 'a' was read before, so 2047 of them and the 'Y' remain.
  ASSERT_EQ(all.size(), 2048u);
  EXPECT_EQ(all.back(), 'Y');
  EXPECT_EQ(all.find('X'), std::string::npos);
}

// A full ring drops the byte before looking at what it is, so an XOFF arriving then does not set
// the hold.
TEST_F(ReceiveRing, AFullRingIgnoresXoffToo) {
  ArriveRepeated('a', 2048);
  Arrive("\x13");
  EXPECT_FALSE(driver.TransmitHeld.load());
}

TEST_F(ReceiveRing, WrapsAfterPosition2048ForWritingAndReading) {
  // Move both ends to position 2047 through an empty ring.
  for (int i = 0; i < 2047; ++i) {
    // Reading each byte at once keeps the ring from filling while both ends advance by one
    // position per turn.
    Arrive("x");
    driver.SerialReadByte();
  }
  ASSERT_EQ(driver.ReceiveHead, 2047);
  ASSERT_EQ(driver.ReceiveTail, 2047);
  Arrive("ABC");  // at 2047, 2048 and 0
  EXPECT_EQ(driver.ReceiveBuffer[2047], 'A');
  EXPECT_EQ(driver.ReceiveBuffer[2048], 'B');
  EXPECT_EQ(driver.ReceiveBuffer[0], 'C');
  // The head is where the next byte goes: 2047, 2048, 0, then 1. The tail follows the same path as
  // bytes are read.
  EXPECT_EQ(driver.ReceiveHead, 1);
  EXPECT_EQ(driver.SerialReadByte(), 'A');
  EXPECT_EQ(driver.SerialReadByte(), 'B');  // position 2048
  EXPECT_EQ(driver.ReceiveTail, 0);
  EXPECT_EQ(driver.SerialReadByte(), 'C');
  EXPECT_EQ(driver.ReceiveTail, 1);
  EXPECT_FALSE(driver.SerialDataReady());
}

TEST_F(ReceiveRing, FullRingAcrossTheWrapKeepsEveryByteInOrder) {
  // Starting at position 1000, the 2048 bytes take 1000 to 2048 (1049 of them) and then 0 to 998.
  // Position 999 stays free, just before the tail.
  for (int i = 0; i < 1000; ++i) {
    Arrive("x");
    driver.SerialReadByte();
  }
  std::string sent;
  for (int i = 0; i < 2048; ++i) sent += static_cast<char>('A' + i % 26);
  Arrive(sent);
  Arrive("!");  // dropped
  EXPECT_EQ(ReadAll(), sent);
}

TEST_F(ReceiveRing, XonAndXoffSetTheHoldAndAreNeverStored) {
  Arrive("a\x13");
  EXPECT_TRUE(driver.TransmitHeld.load());
  Arrive("\x11");
  EXPECT_FALSE(driver.TransmitHeld.load());
  // The hold is a flag and not a count. Of all the bytes sent in this test only 'a' and 'z' are
  // stored.
  Arrive("\x13\x13\x11z");
  EXPECT_EQ(ReadAll(), "az");
}

TEST_F(ReceiveRing, AnyOtherByteReleasesAHeldTransmitter) {
  // The length is given because the text begins with a zero byte, which would otherwise end it at
  // once. Each of these bytes both releases the hold and is stored.
  for (const char c : std::string("\x00R\r\x7f\xff", 5)) {
    Arrive("\x13");
    ASSERT_TRUE(driver.TransmitHeld.load());
    Arrive(std::string(1, c));
    EXPECT_FALSE(driver.TransmitHeld.load()) << "byte " << int(static_cast<unsigned char>(c));
  }
  EXPECT_EQ(ReadAll(), std::string("\x00R\r\x7f\xff", 5));
}

TEST_F(ReceiveRing, FlushEmptiesAndZeroesTheRingButKeepsTheHold) {
  Arrive("RING\x13");
  // The XOFF before the flush is not in the ring, only in the hold flag, so clearing the ring
  // leaves the transmitter held.
  driver.SerialFlush();
  EXPECT_FALSE(driver.SerialDataReady());
  EXPECT_EQ(driver.ReceiveHead, 0);
  EXPECT_EQ(driver.ReceiveTail, 0);
  EXPECT_EQ(driver.ReceiveBuffer[0], 0);
  EXPECT_TRUE(driver.TransmitHeld.load());
  Arrive("O");
  EXPECT_EQ(ReadAll(), "O");
}

TEST_F(ReceiveRing, ReadingAnEmptyRingChangesNothing) {
  // An empty ring reads as 0, the same as a received zero byte, so callers must ask
  // SerialDataReady first. The tail must not move, or the next byte would be skipped.
  EXPECT_EQ(driver.SerialReadByte(), 0);
  EXPECT_EQ(driver.ReceiveCount.load(), 0);
  EXPECT_EQ(driver.ReceiveTail, 0);
  Arrive("k");
  EXPECT_EQ(ReadAll(), "k");
}

TEST_F(ReceiveRing, LivesAcrossCloseAndOpenAndOnlyDriverStartEmptiesIt) {
  Arrive("OK");
  driver.SerialClose();
  // Port 2 can open on the same line because the fixture installs it as every port.
  ASSERT_TRUE(driver.SerialOpen(2));
  EXPECT_EQ(ReadAll(), "OK");
  Arrive("z");
  driver.Start(machine.exitChain);
  EXPECT_FALSE(driver.SerialDataReady());
  EXPECT_EQ(driver.ReceiveBuffer[0], 0);
}

// A reader thread filling the ring while the foreground drains and flushes it: the count
// must always match what is held, and never pass 2048.
TEST(ReceiveRingThreads, HandlerAndReaderNeverInterleaveBadly) {
  DriverFixture f;
  ASSERT_TRUE(f.driver.SerialOpen(1));
  std::atomic<bool> done{false};
  std::thread feeder([&] {
    // Bytes that arrive while the ring is full are dropped, so the test checks that each byte read
    // is a letter, not that the letters follow in order.
    for (int i = 0; i < 200000; ++i) f.driver.ReceiveInterrupt(static_cast<std::uint8_t>('a' + i % 26));
    done = true;
  });
  int reads = 0;
  while (!done.load()) {
    if (f.driver.SerialDataReady()) {
      const std::uint8_t c = f.driver.SerialReadByte();
      ASSERT_TRUE(c >= 'a' && c <= 'z') << int(c);
      ASSERT_LE(f.driver.ReceiveCount.load(), 2048);
    }
    // This counts passes of the loop, including those that found nothing to read.
    if (++reads % 5000 == 0) f.driver.SerialFlush();
  }
  // The feeder must have ended before the last drain, or new bytes could keep the count from
  // reaching 0.
  feeder.join();
  std::size_t held = f.ReadAll().size();
  EXPECT_LE(held, 2048u);
  EXPECT_EQ(f.driver.ReceiveCount.load(), 0);
  // After a flush the two ends agree again: what arrives is read back exactly.
  f.driver.SerialFlush();
  f.driver.ReceiveInterrupt('Q');
  EXPECT_EQ(f.ReadAll(), "Q");
}

}  // namespace
}  // namespace tw::test
