/*
 * Checks the conversion from the stored record, where many numbers are texts, to the values the
 * switch works with. The tests start from the default record, change the fields they are about and
 * look at the converted result. Empty, unreadable or out-of-range input is not reported as a
 * failure but ends as some usable or refusable value, so the exact value is what they pin.
 */
#include "config/switch_config.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(SwitchConfig, DefaultRecordGivesTheDocumentedWorkingValues) {
  const SwitchConfig c = ConvertSwitchConfig(DefaultConfig());
  // Stored codes count from zero and working numbers from one: ComPort 0 becomes port 1, BaudRate
  // 1 becomes speed code 2 and SaverIndex 11 becomes saver 12.
  EXPECT_EQ(c.portNumber, 1);
  EXPECT_EQ(c.speedCode, 2);
  EXPECT_EQ(c.baudValue, 2400u);
  EXPECT_EQ(c.exitCodeModifier, 0);
  EXPECT_EQ(c.ringHighTone, 500);
  EXPECT_EQ(c.ringLowTone, 400);
  EXPECT_EQ(c.ringLength, 10);
  EXPECT_EQ(c.carrierWait, 10);
  EXPECT_EQ(c.ringDelay, 2000);
  EXPECT_EQ(c.hangUpRings, 5);
  EXPECT_FALSE(c.muteOnStart);
  EXPECT_EQ(c.saverNumber, 12);
  EXPECT_EQ(c.saverDelay, 30);
  EXPECT_FALSE(c.showClock);
  EXPECT_FALSE(c.dailyShutdown);
  // The default events have times of 00 but no day marks, and it is the marks that make an event
  // defined.
  for (const auto& e : c.events) EXPECT_FALSE(e.Defined());
  EXPECT_TRUE(c.offHookEvents);
  EXPECT_TRUE(c.offHookLocal);
  EXPECT_TRUE(c.ctsWait);  // the CTS/RTS box is checked by default and is honoured
}

TEST(SwitchConfig, NumericTextsAreClamped) {
  // A text is read as a signed 16-bit number, with 0 for an empty or unreadable one, and then
  // clamped. So 99999 wraps to -31073 and ends at the low limit 100, not at the high limit 5000.
  // RingHighTone keeps 0 although a negative value becomes 1, and ShutdownHour takes -1 as 65535,
  // which gives 23.
  const struct {
    std::string TConfigRecord::*field;
    const char* text;
    int SwitchConfig::*value;
    int expected;
  } cases[] = {
      {&TConfigRecord::RingDelay, "", &SwitchConfig::ringDelay, 100},
      {&TConfigRecord::RingDelay, "99999", &SwitchConfig::ringDelay, 100},  // wraps negative
      {&TConfigRecord::RingDelay, "6000", &SwitchConfig::ringDelay, 5000},
      {&TConfigRecord::ExitCodeModifier, "", &SwitchConfig::exitCodeModifier, 0},
      {&TConfigRecord::ExitCodeModifier, "241", &SwitchConfig::exitCodeModifier, 240},
      {&TConfigRecord::ExitCodeModifier, "-3", &SwitchConfig::exitCodeModifier, 0},
      {&TConfigRecord::CarrierWait, "ab", &SwitchConfig::carrierWait, 1},
      {&TConfigRecord::CarrierWait, "41", &SwitchConfig::carrierWait, 40},
      {&TConfigRecord::RingHighTone, "0", &SwitchConfig::ringHighTone, 0},
      {&TConfigRecord::RingHighTone, "-1", &SwitchConfig::ringHighTone, 1},
      {&TConfigRecord::RingHighTone, "40000", &SwitchConfig::ringHighTone, 1},
      {&TConfigRecord::RingLowTone, "32001", &SwitchConfig::ringLowTone, 32000},
      {&TConfigRecord::HangUpRings, "1", &SwitchConfig::hangUpRings, 2},
      {&TConfigRecord::HangUpRings, "21", &SwitchConfig::hangUpRings, 20},
      {&TConfigRecord::RingLength, "0", &SwitchConfig::ringLength, 1},
      {&TConfigRecord::RingLength, "25", &SwitchConfig::ringLength, 20},
      {&TConfigRecord::SaverDelay, "5", &SwitchConfig::saverDelay, 10},
      {&TConfigRecord::SaverDelay, "60", &SwitchConfig::saverDelay, 59},
      {&TConfigRecord::ShutdownHour, "24", &SwitchConfig::shutdownHour, 23},
      {&TConfigRecord::ShutdownHour, "-1", &SwitchConfig::shutdownHour, 23},  // unsigned clamp
      {&TConfigRecord::ShutdownMinute, "75", &SwitchConfig::shutdownMinute, 59},
      {&TConfigRecord::ShutdownMinute, "7", &SwitchConfig::shutdownMinute, 7},
  };
  for (const auto& c : cases) {
    TConfigRecord r = DefaultConfig();
    // Only this field departs from its default, so a wrong result points to its own clamp.
    r.*c.field = c.text;
    EXPECT_EQ(ConvertSwitchConfig(r).*c.value, c.expected) << '"' << c.text << '"';
  }
}

TEST(SwitchConfig, EventDayMarksAndTimes) {
  // The position of a mark picks the day, so two spaces and an x mark the third. Either case of X
  // counts, a space or a dash does not, and days past the end of a short text stay unmarked. Hour
  // and minute clamp to 23 and 59, and -1 ends at those high limits too.
  const struct {
    const char* days;
    const char* hour;
    const char* minute;
    const char* marks;  // S..S, '1' marked
    int hour_out, minute_out;
  } cases[] = {
      {"X", "3", "0", "1000000", 3, 0},
      {"  x", "0", "0", "0010000", 0, 0},
      {"XXXXXXX", "12", "30", "1111111", 12, 30},
      {"       ", "9", "9", "0000000", 0, 0},  // no mark: inactive, time not read
      {"", "9", "9", "0000000", 0, 0},
      {"-X-", "24", "75", "0100000", 23, 59},
      {"X", "-1", "-1", "1000000", 23, 59},
  };
  for (const auto& c : cases) {
    TConfigRecord r = DefaultConfig();
    r.Events[4] = {c.days, c.hour, c.minute};
    const SwitchEvent e = ConvertSwitchConfig(r).events[4];
    std::string marks;
    for (bool m : e.dayMarks) marks += m ? '1' : '0';
    EXPECT_EQ(marks, c.marks) << '"' << c.days << '"';
    EXPECT_EQ(e.hour, c.hour_out) << '"' << c.days << '"';
    EXPECT_EQ(e.minute, c.minute_out) << '"' << c.days << '"';
  }
}

TEST(SwitchConfig, ValuesTheSetupProgramNeverWrites) {
  TConfigRecord r = DefaultConfig();
  r.ComPort = 4;
  r.BaudRate = 9;
  r.MuteOnStart = 2;
  // OffHookFor is a set of bits: 1 sets offHookEvents, 2 sets offHookLocal, and the default 3 sets
  // both.
  r.OffHookFor = 2;
  const SwitchConfig c = ConvertSwitchConfig(r);
  EXPECT_EQ(c.portNumber, 5);  // refused when the port is opened
  EXPECT_EQ(c.speedCode, 6);   // exit codes stay inside their table
  EXPECT_EQ(c.baudValue, 57600u);
  EXPECT_FALSE(c.muteOnStart);  // only the word 1 means mute
  EXPECT_FALSE(c.offHookEvents);
  EXPECT_TRUE(c.offHookLocal);
}

}  // namespace
}  // namespace tw
