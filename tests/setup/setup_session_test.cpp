// Save, Load, Defaults, the error chirp and the demonstration ring, on a temporary directory
// and the simulated speaker and clock.
#include "setup/setup_session.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>

#include "formats/config_record.h"
#include "platform/exit.h"
#include "platform/sim/sim_clock.h"
#include "platform/sim/sim_speaker.h"
#include "tests/support/temp_dir.h"

namespace tw::setup {
namespace {

using sim::Tone;

struct SessionRig {
  // Files in a fresh temporary directory, or in `directory` when one is given.
  explicit SessionRig(const std::string& directory = "")
      : files(directory.empty() ? dir.Path() : directory) {}

  test::TempDir dir;
  Files files;
  sim::SimClock clock;
  sim::SimSpeaker speaker{clock};
  SetupSession session{files, speaker, clock};
};

// The chirp: 500 Hz at once, 200 Hz after 5 ms, silence after 10 ms.
void ExpectChirp(const std::vector<Tone>& tones, sim::SimClock::Micros start) {
  ASSERT_EQ(tones.size(), 3u);
  EXPECT_EQ(tones[0].hz, 500u);
  EXPECT_EQ(tones[0].at, start);
  EXPECT_EQ(tones[1].hz, 200u);
  EXPECT_EQ(tones[1].at, start + 5000);
  EXPECT_EQ(tones[2].hz, 0u);
  EXPECT_EQ(tones[2].at, start + 10000);
}

TEST(SetupSession, StartsFromTheDefaultsAndDefaultsRestoresThem) {
  SessionRig rig;
  EXPECT_EQ(RecordFromCopies(rig.session.copies), DefaultConfig());
  rig.session.copies.ring.RingHighTone = "999";
  rig.session.copies.events.Events[3].Days = "XXXXXXX";
  rig.session.copies.events.OffHookFor = 0;
  rig.session.Defaults();
  EXPECT_EQ(RecordFromCopies(rig.session.copies), DefaultConfig());
  ASSERT_TRUE(rig.session.Save());
  EXPECT_EQ(rig.dir.Read(kConfigFileName), EncodeConfigRecord(DefaultConfig()));
  EXPECT_TRUE(rig.speaker.tones.empty());
}

// Save writes whatever the codes are, and warns of codes that meet the first time they meet
// so in the session; a configuration whose codes are all distinct warns of nothing.
TEST(SetupSession, SaveWarnsOnceWhenTheExitCodesMeet) {
  SessionRig rig;
  auto& c = rig.session.copies;
  const struct {
    const char* name;
    std::uint16_t baudRate;  // 3 = 19200, 5 = 57600
    const char* modifier;
    const char* warnedLine;  // empty: no warning
  } steps[] = {
      {"19200 bps, modifier 20", 3, "20", "  25: a caller at 38400 bps, the local logon"},
      {"saved again as it is: told already", 3, "20", ""},
      {"57600 bps, modifier 140", 5, "140", "  143: a caller at 9600 bps, a switch ended by SIGTERM"},
      {"57600 bps, modifier 20: nothing meets", 5, "20", ""},
      {"19200 bps, modifier 20 once more: they meet again", 3, "20",
       "  25: a caller at 38400 bps, the local logon"},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    c.comm.BaudRate = step.baudRate;
    c.exit.ExitCodeModifier = step.modifier;
    ASSERT_TRUE(rig.session.Save()) << "a warning, not a refusal";
    EXPECT_EQ(DecodeConfigRecord(rig.dir.Read(kConfigFileName)).ExitCodeModifier, step.modifier);
    const std::vector<std::string> warning = rig.session.TakeSaveWarning();
    if (*step.warnedLine == 0) {
      EXPECT_TRUE(warning.empty()) << warning.front();
    } else {
      EXPECT_NE(std::find(warning.begin(), warning.end(), step.warnedLine), warning.end())
          << (warning.empty() ? "no warning" : warning.front());
    }
    EXPECT_TRUE(rig.session.TakeSaveWarning().empty()) << "taken once";
  }
  EXPECT_TRUE(rig.speaker.tones.empty());
}

TEST(SetupSession, SaveThenLoadGivesBackWhatWasSaved) {
  SessionRig rig;
  auto& c = rig.session.copies;
  c.comm = {3, 5, 4, 0, 1};
  c.HardwareFlow = 0;
  c.modemStrings.InitString = std::string(40, 'I');
  c.ring = {"12345", "1", "20", "40", "5000", "2", 1};
  c.exit = {"240", "Bitte warten, die Mailbox lädt ■"};
  c.savers = {4, "59", "10", 1};
  c.events.Events[0] = {"X X X", "7", "05"};
  c.events.Events[9] = {"XXXXXXX", "23", "59"};
  c.events.DailyShutdown = 1;
  c.events.ShutdownHour = "4";
  c.events.OffHookFor = 2;
  const WorkingCopies saved = c;
  ASSERT_TRUE(rig.session.Save());
  rig.session.Defaults();
  ASSERT_TRUE(rig.session.Load());
  EXPECT_EQ(rig.session.copies, saved);
  EXPECT_TRUE(rig.speaker.tones.empty());
}

TEST(SetupSession, LoadWithoutAFileChirpsAndKeepsTheEdits) {
  SessionRig rig;
  rig.session.copies.exit.ExitCodeModifier = "12";
  const WorkingCopies before = rig.session.copies;
  const auto start = rig.clock.Elapsed();
  EXPECT_FALSE(rig.session.ConfigExists());
  EXPECT_FALSE(rig.session.Load());
  EXPECT_EQ(rig.session.copies, before);
  ExpectChirp(rig.speaker.tones, start);
  EXPECT_FALSE(rig.dir.Has(kConfigFileName));
}

TEST(SetupSession, SaveThatCannotCreateTheFileOnlyChirps) {
  SessionRig rig(test::TempDir().Path() + "/gone");  // a directory that no longer exists
  const WorkingCopies before = rig.session.copies;
  EXPECT_FALSE(rig.session.Save());
  ExpectChirp(rig.speaker.tones, 0);
  EXPECT_EQ(rig.session.copies, before);
}

// A text typed with a character CP437 lacks is not saved as a '?': Save refuses, chirps and
// writes nothing, and the message names the character. A NUL kept from the file is no such
// character.
TEST(SetupSession, SaveRefusesACharacterTheRecordCannotHold) {
  const struct {
    std::function<void(WorkingCopies&)> type;
    char32_t refused;
    const char* message;
  } cases[] = {
      {[](WorkingCopies& c) { c.exit.PleaseWaitText = "H\u00e9llo w\u00f6rld \u20ac"; }, 0x20AC,
       "Not Saved: U+20AC EURO SIGN"},
      {[](WorkingCopies& c) { c.modemStrings.InitString = "AT\u201cZ"; }, 0x201C,
       "Not Saved: U+201C"},  // its name is longer than the box's line
      {[](WorkingCopies& c) { c.events.Events[9].Days = "X\u2026"; }, 0x2026, "Not Saved: U+2026"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    SessionRig rig;
    c.type(rig.session.copies);
    EXPECT_EQ(rig.session.UnstorableCharacter(), std::optional<char32_t>(c.refused));
    EXPECT_FALSE(rig.session.Save());
    ExpectChirp(rig.speaker.tones, 0);
    EXPECT_FALSE(rig.dir.Has(kConfigFileName));
    EXPECT_EQ(NotSavedText(c.refused), c.message);
  }
  SessionRig rig;
  TConfigRecord withNul = DefaultConfig();
  withNul.PleaseWaitText = std::string("A\0B", 3);
  rig.session.copies = CopiesFromRecord(withNul);
  rig.session.copies.exit.PleaseWaitText += "\u00bd";
  EXPECT_EQ(rig.session.UnstorableCharacter(), std::nullopt);
  ASSERT_TRUE(rig.session.Save());
}

// Without a speaker device the chirp reaches no one: the terminal's bell rings instead, for
// a failed Save and a failed Load alike, and only then.
TEST(SetupSession, AFailureRingsTheBellWhereTheSpeakerIsSilent) {
  for (const bool audible : {true, false}) {
    SCOPED_TRACE(audible ? "speaker" : "no speaker");
    SessionRig rig;
    rig.speaker.audible = audible;
    int bells = 0;
    rig.session.SetBell([&] { ++bells; });
    ASSERT_FALSE(rig.session.Load());  // no file yet
    EXPECT_EQ(bells, audible ? 0 : 1);
    ASSERT_EQ(::mkdir(rig.dir.File(kConfigFileName).c_str(), 0755), 0);
    ASSERT_FALSE(rig.session.Save());
    EXPECT_EQ(bells, audible ? 0 : 2);
    ::rmdir(rig.dir.File(kConfigFileName).c_str());
    ASSERT_TRUE(rig.session.Save());
    ASSERT_TRUE(rig.session.Load());
    EXPECT_EQ(bells, audible ? 0 : 2);  // success is quiet
  }
}

// A directory of the name is a file that cannot be opened or created, not a short record:
// the chirp for Load and Save, the working copies untouched, nothing fatal.
TEST(SetupSession, ADirectoryOfTheNameCannotBeLoadedOrSaved) {
  SessionRig rig;
  ASSERT_EQ(::mkdir(rig.dir.File(kConfigFileName).c_str(), 0755), 0);
  rig.session.copies.exit.ExitCodeModifier = "12";
  const WorkingCopies before = rig.session.copies;
  EXPECT_FALSE(rig.session.ConfigExists());  // so the start loads nothing
  EXPECT_FALSE(rig.session.Load());
  ExpectChirp(rig.speaker.tones, 0);
  EXPECT_EQ(rig.session.copies, before);
  rig.speaker.tones.clear();
  const auto start = rig.clock.Elapsed();
  EXPECT_FALSE(rig.session.Save());
  ExpectChirp(rig.speaker.tones, start);
}

TEST(SetupSession, AShortFileIsAFatalReadError) {
  SessionRig rig;
  rig.dir.Write(kConfigFileName, std::vector<std::uint8_t>(477, 0));
  const WorkingCopies before = rig.session.copies;
  try {
    rig.session.Load();
    FAIL() << "a short file must not load";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number, kDiskReadError);
  }
  EXPECT_EQ(rig.session.copies, before);
}

TEST(SetupSession, LoadFindsTheFileWhateverItsCase) {
  SessionRig rig;
  TConfigRecord record = DefaultConfig();
  record.ExitCodeModifier = "1234567890";
  rig.dir.Write("tarnwick.cfg", EncodeConfigRecord(record));
  ASSERT_TRUE(rig.session.ConfigExists());
  ASSERT_TRUE(rig.session.Load());
  EXPECT_EQ(rig.session.copies.exit.ExitCodeModifier, "123");
}

// What the speaker did, as (start ms, length ms, Hz) for each sounding tone.
struct Sounded {
  long atMs, lengthMs;
  unsigned hz;
  bool operator==(const Sounded&) const = default;
};

std::vector<Sounded> Sounds(const std::vector<Tone>& tones) {
  std::vector<Sounded> out;
  for (std::size_t i = 0; i + 1 < tones.size(); ++i)
    if (tones[i].hz != 0)
      out.push_back({static_cast<long>(tones[i].at / 1000),
                     static_cast<long>((tones[i + 1].at - tones[i].at) / 1000), tones[i].hz});
  return out;
}

TEST(SetupSession, DemoRingPlaysTheRingSettingsAsTheyStand) {
  const struct {
    const char* length;
    const char* delay;
    int pairsPerRing;
    long totalMs;
  } cases[] = {
      {"3", "500", 3, 300 + 500 + 300},  // no pause after the second ring
      {"0", "500", 0, 500},              // only the pause between two empty rings
      {"-2", "-5", 0, 0},                // negative values count as 0
      {"30", "9000", 30, 3000 + 9000 + 3000},  // unclamped
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.length) + "/" + c.delay);
    SessionRig rig;
    rig.session.copies.ring.RingHighTone = "600";
    rig.session.copies.ring.RingLowTone = "450";
    rig.session.copies.ring.RingLength = c.length;
    rig.session.copies.ring.RingDelay = c.delay;
    rig.session.PlayDemoRing();
    EXPECT_EQ(rig.clock.Elapsed() / 1000, c.totalMs);
    const auto sounds = Sounds(rig.speaker.tones);
    ASSERT_EQ(static_cast<int>(sounds.size()), 4 * c.pairsPerRing);
    if (c.pairsPerRing == 0) continue;
    // Each pair: 600 Hz for 50 ms, then 450 Hz for 50 ms; the second ring after the pause.
    EXPECT_EQ(sounds[0], (Sounded{0, 50, 600}));
    EXPECT_EQ(sounds[1], (Sounded{50, 50, 450}));
    const long secondRing = c.pairsPerRing * 100 + std::max(0, std::atoi(c.delay));
    EXPECT_EQ(sounds[2 * c.pairsPerRing], (Sounded{secondRing, 50, 600}));
    EXPECT_EQ(rig.speaker.tones.back().hz, 0u);
  }
}

}  // namespace
}  // namespace tw::setup
