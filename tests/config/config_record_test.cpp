/*
 * Pins the byte layout of the configuration record and the way its file is read and written. A
 * hand-built image of the defaults is compared with the encoder's output byte by byte, so an
 * encoder and decoder that were wrong in the same way would still be caught. The other tests work
 * by round trips and by damaged or odd-sized input.
 */
#include "config/config_file.h"

#include <gtest/gtest.h>

#include "platform/exit.h"
#include "tests/support/temp_dir.h"

namespace tw {
namespace {

// The default record, written out by hand from the file layout: offset and bytes.
std::vector<std::uint8_t> ExpectedDefaultBytes() {
  // Starting from zeros makes the comparison cover the bytes not written below too: unset fields
  // and the unused tail of each text must come out as zero.
  std::vector<std::uint8_t> b(kConfigRecordSize, 0);
  // Words are stored low byte first, so 0x1234 is 34 12.
  auto word = [&b](std::size_t at, std::uint16_t w) {
    b[at] = w & 0xFF;
    b[at + 1] = w >> 8;
  };
  // A text is a length byte followed by its characters, with no terminator.
  auto text = [&b](std::size_t at, const std::string& t) {
    b[at] = static_cast<std::uint8_t>(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) b[at + 1 + i] = static_cast<std::uint8_t>(t[i]);
  };
  word(2, 1);    // 2400
  word(6, 1);    // 8 data bits
  text(10, "ATQ0V1X4M0");
  text(51, "ATA");
  text(92, "ATH1");
  text(133, "ATH0");
  word(174, 1);  // CTS/RTS
  text(176, "512");
  text(182, "512");
  text(188, "0");
  text(199, "Please Wait... The BBS Is Now Loading.");
  text(280, "500");
  text(286, "400");
  text(292, "10");
  text(298, "10");
  text(304, "2000");
  text(310, "5");
  word(318, 11);  // Random
  text(320, "30");
  text(323, "30");
  text(330, "00");
  text(333, "00");
  // An event takes 14 bytes: a length and seven day marks, then the hour at +8 and the minute at
  // +11, each a length and two digits. Ten of them from 336 end at 476, where the last word sits.
  for (int i = 0; i < 10; ++i) {
    text(336 + 14 * i + 8, "00");
    text(336 + 14 * i + 11, "00");
  }
  word(476, 3);
  return b;
}

TEST(ConfigRecord, DefaultConfigIsExactly478KnownBytes) {
  const auto bytes = EncodeConfigRecord(DefaultConfig());
  ASSERT_EQ(bytes.size(), 478u);
  const auto expected = ExpectedDefaultBytes();
  for (std::size_t i = 0; i < bytes.size(); ++i) EXPECT_EQ(bytes[i], expected[i]) << "offset " << i;
}

TEST(ConfigRecord, EveryFieldSurvivesEncodeAndDecode) {
  TConfigRecord r = DefaultConfig();
  r.ComPort = 3;
  r.BaudRate = 5;
  r.Parity = 4;
  r.DataBits = 0;
  r.StopBits = 1;
  // Fills the text to its capacity: offsets 10 to 50 hold the length byte and 40 characters.
  r.InitString = std::string(40, 'I');
  r.HangUpString = "";
  r.HardwareFlow = 0xFFFE;  // bits of boxes that do not exist pass through
  r.Reserved1 = "abcde";
  r.ExitCodeModifier = "1234567890";
  r.PleaseWaitText = std::string(80, '\xFE');
  r.MuteOnStart = 1;
  r.SaverIndex = 0x1234;
  r.ShowClock = 7;
  r.ShutdownMinute = "59";
  r.Events[9] = {"XXXXXXX", "23", "59"};
  r.OffHookFor = 0x8001;
  EXPECT_EQ(DecodeConfigRecord(EncodeConfigRecord(r)), r);
}

TEST(ConfigRecord, LengthByteBeyondCapacityReadsFullCapacity) {
  auto bytes = EncodeConfigRecord(DefaultConfig());
  // The text holds two characters at most, so a length of 200 must not pull in bytes of the next
  // field at 323.
  bytes[320] = 200;  // SaverDelay, string[2]
  EXPECT_EQ(DecodeConfigRecord(bytes).SaverDelay.size(), 2u);
}

TEST(ConfigRecord, FileLongerThanOneRecordUsesTheFirst) {
  test::TempDir dir;
  TConfigRecord r = DefaultConfig();
  // Differs from the default, so the result tells which of the two records was read.
  r.ComPort = 2;
  auto bytes = EncodeConfigRecord(r);
  auto second = EncodeConfigRecord(DefaultConfig());
  bytes.insert(bytes.end(), second.begin(), second.end());
  dir.Write("TARNWICK.CFG", bytes);
  TConfigRecord read;
  ASSERT_TRUE(ReadConfigRecord(Files(dir.Path()), read));
  EXPECT_EQ(read.ComPort, 2);
}

TEST(ConfigRecord, ShortFileIsReadError100AndMissingFileIsFalse) {
  test::TempDir dir;
  TConfigRecord read;
  EXPECT_FALSE(ReadConfigRecord(Files(dir.Path()), read));
  // One byte short of a record, which must raise an error and not return false as a missing file
  // does.
  dir.Write("tarnwick.cfg", std::vector<std::uint8_t>(477, 0));  // found whatever its case
  try {
    ReadConfigRecord(Files(dir.Path()), read);
    FAIL() << "no run-time error";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number, 100);
  }
}

TEST(ConfigRecord, WriteThenReadGivesTheRecordBack) {
  test::TempDir dir;
  TConfigRecord r = DefaultConfig();
  r.Events[0] = {"X X X", "3", "7"};
  ASSERT_TRUE(WriteConfigRecord(Files(dir.Path()), r));
  EXPECT_EQ(dir.Read("TARNWICK.CFG").size(), 478u);
  TConfigRecord read;
  ASSERT_TRUE(ReadConfigRecord(Files(dir.Path()), read));
  EXPECT_EQ(read, r);
  EXPECT_FALSE(WriteConfigRecord(Files(dir.Path() + "/no-such-dir"), r));
}

}  // namespace
}  // namespace tw
