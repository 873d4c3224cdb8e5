// The modem commands: their CR, and the pause before each byte.
#include "switch/serial/modem_strings.h"

#include <gtest/gtest.h>

#include "tests/serial/driver_fixture.h"

namespace tw::test {
namespace {

using sim::Ms;

TEST(ModemCommands, EachGetsOneCarriageReturnAndNothingElse) {
  SwitchConfig cfg;
  cfg.initString = "ATQ0V1X4M0";
  cfg.answerString = "ATA";
  cfg.offHookString = "";
  cfg.hangUpString = "AT~^M\\n";  // no character means anything
  const ModemCommands m = MakeModemCommands(cfg);
  EXPECT_EQ(m.InitString, "ATQ0V1X4M0\r");
  EXPECT_EQ(m.AnswerString, "ATA\r");
  // An empty setting still gives a command of one byte, the CR. That differs from an empty
  // command, which sends nothing at all.
  EXPECT_EQ(m.OffHookString, "\r");
  EXPECT_EQ(m.HangUpString, "AT~^M\\n\r");
}

struct Timed {
  std::string configured;
  unsigned delayMs;
};

// The test framework builds a new fixture for each parameter, so every case starts with its own
// driver, clock and empty record of sent bytes.
class SendModemStringTest : public ::testing::TestWithParam<Timed>, public DriverFixture {};

TEST_P(SendModemStringTest, SendsEveryByteAfterItsPause) {
  driver.CtsWait = false;
  ASSERT_TRUE(driver.SerialOpen(1));
  SwitchConfig cfg;
  cfg.answerString = GetParam().configured;
  const std::string command = MakeModemCommands(cfg).AnswerString;
  const auto start = machine.clock.Elapsed();
  SendModemString(driver, machine.clock, command, GetParam().delayMs);
  ASSERT_EQ(line->SentText(), GetParam().configured + "\r");
  // The first gap is measured from before the call, so the pause must also come ahead of the first
  // byte. With "ATA" and 10 ms, the four bytes leave at about 10, 20, 30 and 40 ms.
  auto last = start;
  for (const auto& b : line->sent) {
    const auto gap = b.at - last;
    EXPECT_GE(gap, Ms(GetParam().delayMs));
    EXPECT_LT(gap, Ms(GetParam().delayMs) + Ms(1)) << "before '" << b.byte << "'";
    last = b.at;
  }
}

// The empty settings send a lone CR, which must still wait its pause. The last case checks that an
// XOFF value and byte 255 go out unchanged.
INSTANTIATE_TEST_SUITE_P(
    Commands, SendModemStringTest,
    ::testing::Values(Timed{"ATA", 10}, Timed{"ATA", 0}, Timed{"", 10}, Timed{"", 0},
                      Timed{std::string(40, 'S'), 10}, Timed{"\x13\xff", 0}));

// This passes the empty string straight in, without MakeModemCommands and its CR. The clock must
// not move, so no pause is spent when there is no byte to follow it.
TEST(SendModemString, AnEmptyRuntimeStringSendsNothing) {
  DriverFixture f;
  ASSERT_TRUE(f.driver.SerialOpen(1));
  const auto start = f.machine.clock.Elapsed();
  SendModemString(f.driver, f.machine.clock, "", 10);
  EXPECT_TRUE(f.line->sent.empty());
  EXPECT_EQ(f.machine.clock.Elapsed(), start);
}

TEST(SendModemString, FortyCharactersGoOutAsFortyOneBytes) {
  DriverFixture f;
  ASSERT_TRUE(f.driver.SerialOpen(1));
  SwitchConfig cfg;
  cfg.initString = "AT&F&C1&D0S0=0S7=45E0V1Q0X4M1L2B0N1W2Y&K";
  // Checks the literal itself, so that the 41 below surely means 40 characters plus the CR.
  ASSERT_EQ(cfg.initString.size(), 40u);
  SendModemString(f.driver, f.machine.clock, MakeModemCommands(cfg).InitString, 0);
  EXPECT_EQ(f.line->sent.size(), 41u);
  EXPECT_EQ(f.line->SentText(), cfg.initString + "\r");
}

}  // namespace
}  // namespace tw::test
