// The transfer between TARNWICK.CFG's record and the working copies: texts cut to the
// working capacities on Load, CP437 both ways, words untouched.
#include "setup/working_copies.h"

#include <gtest/gtest.h>

#include "formats/config_record.h"
#include "platform/cp437.h"

namespace tw::setup {
namespace {

TEST(WorkingCopies, LoadCutsTextsToTheWorkingCapacity) {
  const struct {
    std::string TConfigRecord::*field;
    std::string inFile;
    std::string loaded;
  } cases[] = {
      {&TConfigRecord::ExitCodeModifier, "1234567890", "123"},
      {&TConfigRecord::RingDelay, "12345", "1234"},
      {&TConfigRecord::RingLength, "12345", "12"},
      {&TConfigRecord::CarrierWait, "999", "99"},
      {&TConfigRecord::HangUpRings, "1000", "10"},
      {&TConfigRecord::RingHighTone, "32000", "32000"},  // the file's capacity: nothing cut
      {&TConfigRecord::RingDelay, "12", "12"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inFile);
    TConfigRecord record = DefaultConfig();
    record.*c.field = c.inFile;
    const TConfigRecord back = RecordFromCopies(CopiesFromRecord(record));
    EXPECT_EQ(back.*c.field, c.loaded);
  }
}

TEST(WorkingCopies, TextsAreCp437InTheFileAndUnicodeOnScreen) {
  TConfigRecord record = DefaultConfig();
  record.PleaseWaitText = std::string(cp437("■ Bitte warten ▒"));
  const WorkingCopies copies = CopiesFromRecord(record);
  EXPECT_EQ(copies.exit.PleaseWaitText, "■ Bitte warten ▒");

  WorkingCopies typed = copies;
  typed.exit.PleaseWaitText = "Café € ■";  // no euro sign in CP437
  typed.modemStrings.InitString = "ATZ";
  const TConfigRecord saved = RecordFromCopies(typed);
  EXPECT_EQ(saved.PleaseWaitText, std::string(cp437("Café ? ■")));
  EXPECT_EQ(saved.InitString, "ATZ");
}

// A NUL is shown as a blank like code 32, yet each comes back as itself. The working copy
// holds no NUL, which the widgets' C-string conversions would end the text at.
TEST(WorkingCopies, ANulInsideATextStaysANul) {
  TConfigRecord record = DefaultConfig();
  using namespace std::string_literals;
  record.PleaseWaitText = "\0Wait \0\0 now\0"s;
  record.InitString = "AT\0Z"s;
  record.Events[2].Days = "X\0 X"s;
  const WorkingCopies copies = CopiesFromRecord(record);
  EXPECT_EQ(copies.exit.PleaseWaitText.find('\0'), std::string::npos);
  const TConfigRecord back = RecordFromCopies(copies);
  EXPECT_EQ(back.PleaseWaitText, record.PleaseWaitText);
  EXPECT_EQ(back.InitString, record.InitString);
  EXPECT_EQ(back.Events[2].Days, record.Events[2].Days);
}

TEST(WorkingCopies, WordsAndReservedTextsPassThroughUnchanged) {
  TConfigRecord record = DefaultConfig();
  record.ComPort = 7;  // no such radio button; still kept
  record.HardwareFlow = 0xFFFE;
  record.MuteOnStart = 0x0102;
  record.ShowClock = 0x8000;
  record.OffHookFor = 0x8004;
  record.Reserved1 = "\x01\xFE";
  record.Reserved2 = "";
  for (auto& e : record.Events) e = {"X X X", "23", "59"};
  EXPECT_EQ(RecordFromCopies(CopiesFromRecord(record)), record);
}

}  // namespace
}  // namespace tw::setup
