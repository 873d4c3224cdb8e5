// twsetup end to end: the real program in a tmux pane of 80 x 25, driven one key at a time
// and read back with capture-pane, on its own tmux server and in a temporary directory.
// Skipped where tmux is missing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "formats/config_record.h"
#include "platform/files.h"
#include "tests/support/temp_dir.h"

namespace tw::setup {
namespace {

using namespace std::chrono_literals;

std::string Run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Columns of UTF-8 text: one per character.
std::size_t Columns(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

class SetupPane {
 public:
  explicit SetupPane(const std::string& dir, int columns = 80, int rows = 25)
      : tmux_("tmux -L twsetup-e2e-" + std::to_string(getpid()) + " ") {
    Run(tmux_ + "new-session -d -s t -x " + std::to_string(columns) + " -y " +
        std::to_string(rows) + " -c '" + dir + "' '" TWSETUP_PATH "; echo EXIT=$?; sleep 120'");
  }
  ~SetupPane() { Run(tmux_ + "kill-server 2>/dev/null"); }

  // One key per call, as a typist would: the toolkit reads a lone Esc after a timeout.
  void Keys(const std::vector<std::string>& keys) {
    for (const auto& k : keys) {
      Run(tmux_ + "send-keys -t t '" + k + "'");
      std::this_thread::sleep_for(k == "Escape" ? 400ms : 150ms);
    }
    std::this_thread::sleep_for(250ms);
  }
  void Type(const std::string& text) {
    for (const char c : text) Keys({c == ' ' ? std::string("Space") : std::string(1, c)});
  }

  // A click of the left button on column x, row y (1-based), as a terminal with SGR mouse
  // reporting sends it: a press and a release.
  void Click(int x, int y) {
    for (const char end : {'M', 'm'}) {
      const std::string report = "\x1b[<0;" + std::to_string(x) + ";" + std::to_string(y) + end;
      std::string hex;
      for (const char c : report) {
        char byte[4];
        std::snprintf(byte, sizeof byte, " %02x", static_cast<unsigned char>(c));
        hex += byte;
      }
      Run(tmux_ + "send-keys -t t -H" + hex);
    }
    std::this_thread::sleep_for(400ms);
  }
  // Clicks the first place on the screen that shows `text`, at its first character.
  void ClickOn(const std::string& text) {
    const std::string screen = Screen();
    const auto at = screen.find(text);
    ASSERT_NE(at, std::string::npos) << text;
    const auto lineStart = screen.rfind('\n', at) + 1;  // npos + 1 == 0 on the first row
    const int row = static_cast<int>(std::count(screen.begin(), screen.begin() + at, '\n')) + 1;
    Click(static_cast<int>(Columns(screen.substr(lineStart, at - lineStart))) + 1, row);
  }

  std::string Screen() { return Run(tmux_ + "capture-pane -p -t t"); }
  void Resize(int columns, int rows) {
    Run(tmux_ + "resize-window -t t -x " + std::to_string(columns) + " -y " + std::to_string(rows));
  }
  // Each bell the program rings from now on adds a line to `log`.
  void LogBells(const std::string& log) {
    Run(tmux_ + "set-hook -g alert-bell \"run-shell 'echo bell >> " + log + "'\"");
  }
  std::string Format(const std::string& format) {
    return Run(tmux_ + "display -p -t t '" + format + "'");
  }
  std::string Flags() {
    return Run(tmux_ + "display -p -t t '#{mouse_any_flag}#{mouse_button_flag}#{mouse_standard_flag}"
                       "#{cursor_flag}#{alternate_on}#{keypad_flag}#{keypad_cursor_flag}'");
  }

  // Waits until the screen no longer shows `text`; false after `limit`.
  bool WaitForGone(const std::string& text, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (Screen().find(text) == std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  // Waits until the screen shows `text`; false after `limit`.
  bool WaitFor(const std::string& text, std::chrono::milliseconds limit = 5000ms) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

 private:
  std::string tmux_;
};

class TwsetupEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::system("tmux -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "tmux is not installed";
  }
  TConfigRecord Saved() {
    return DecodeConfigRecord(dir.Read(kConfigFileName));
  }
  test::TempDir dir;
};

TEST_F(TwsetupEndToEnd, StartsWithoutAFileAndLeavesTheTerminalAsFound) {
  SetupPane pane(dir.Path());
  ASSERT_TRUE(pane.WaitFor("■ Tarnwick v1.6 Setup ■"));
  ASSERT_TRUE(pane.WaitFor("NOTICE!"));
  const std::string notice = pane.Screen();
  EXPECT_NE(notice.find("■ Halcyra ■  Setup Program  Modem Configuration  Program Specifics"),
            std::string::npos);
  EXPECT_NE(notice.find("Warranty Accepted"), std::string::npos);
  pane.Keys({"Enter"});
  const std::string menu = pane.Screen();
  EXPECT_EQ(menu.find("NOTICE!"), std::string::npos);
  EXPECT_EQ(menu.find("Message"), std::string::npos);  // no box without a file
  EXPECT_NE(menu.find("Tarnwick v1.6 Setup Program"), std::string::npos);
  EXPECT_NE(menu.find(" Alt-X Quit  F2 Save Options  F3 Load Options  F4 Reset Defaults  F5 Demo Ring"),
            std::string::npos);

  // F3 without a file: the chirp only; no box, and still no file.
  pane.Keys({"F3"});
  EXPECT_EQ(pane.Screen().find("Message"), std::string::npos);
  EXPECT_FALSE(dir.Has(kConfigFileName));

  pane.Keys({"M-x"});
  ASSERT_TRUE(pane.WaitFor("EXIT=0"));
  EXPECT_NE(pane.Screen().find("■ Thank you for using Tarnwick v1.6!"), std::string::npos);
  EXPECT_EQ(pane.Flags(), "0001000\n");  // no mouse tracking, cursor shown, screens back
  EXPECT_FALSE(dir.Has(kConfigFileName));
}

// The status line's keys (global to the toolkit) wait until the window in front has closed:
// typed during the start's wait, under the notice, a message box or a settings dialog,
// they do nothing.
TEST_F(TwsetupEndToEnd, StatusKeysDoNothingWhileAWindowIsOpen) {
  TConfigRecord record = DefaultConfig();
  record.ComPort = 2;
  dir.Write(kConfigFileName, EncodeConfigRecord(record));
  const auto before = dir.Read(kConfigFileName);

  SetupPane pane(dir.Path());
  ASSERT_TRUE(pane.WaitFor("■ Tarnwick v1.6 Setup ■"));
  pane.Keys({"F2", "F4", "Enter"});  // during the wait
  ASSERT_TRUE(pane.WaitFor("Warranty Accepted"));
  std::this_thread::sleep_for(300ms);
  ASSERT_NE(pane.Screen().find("Warranty Accepted"), std::string::npos);
  pane.Keys({"F2", "F4", "F3"});
  EXPECT_EQ(pane.Screen().find("Message"), std::string::npos);
  EXPECT_EQ(dir.Read(kConfigFileName), before);
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitFor("Options Loaded"));
  pane.Keys({"F4", "F2"});
  EXPECT_EQ(pane.Screen().find("Defaults Restored"), std::string::npos);
  EXPECT_EQ(pane.Screen().find("Options Saved"), std::string::npos);
  pane.Keys({"Enter"});

  // In a dialog: F4 restores nothing and F2 saves nothing; OK then keeps the dialog's values.
  pane.Keys({"M-m", "c", "Down", "F4", "F2"});
  ASSERT_TRUE(pane.WaitFor("Comm Paramaters"));
  EXPECT_EQ(pane.Screen().find("Message"), std::string::npos);
  EXPECT_EQ(dir.Read(kConfigFileName), before);
  pane.Keys({"Enter"});
  // F5 in Ring Settings plays nothing: the ring would hold the program for seconds, and
  // the Esc after it closes the dialog at once.
  pane.Keys({"M-p", "r"});
  ASSERT_TRUE(pane.WaitFor("Ring Settings"));
  pane.Keys({"F5", "Escape"});
  EXPECT_TRUE(pane.WaitForGone("Ring Settings", 2000ms));

  pane.Keys({"F2"});
  ASSERT_TRUE(pane.WaitFor("Options Saved"));
  EXPECT_EQ(Saved().ComPort, 3);
  EXPECT_EQ(Saved().BaudRate, record.BaudRate);
  pane.Keys({"Enter", "M-x"});
  ASSERT_TRUE(pane.WaitFor("EXIT=0"));
}

// Tab and Shift-Tab walk the controls in insertion order, round the ends and through
// clusters of one check box; the arrows move through a cluster (choosing in radio
// buttons) and out of a check-box cluster at its ends. Whichever way a line edit is
// entered, the first character typed replaces its text.
TEST_F(TwsetupEndToEnd, FocusKeysFollowTheDialogOrder) {
  SetupPane pane(dir.Path());
  ASSERT_TRUE(pane.WaitFor("Warranty Accepted"));
  pane.Keys({"Enter", "M-m", "i"});
  ASSERT_TRUE(pane.WaitFor("Modem Input Strings"));
  pane.Type("ATZ");  // the first control, focused as the dialog opens
  pane.Keys({"Enter"});

  // High, Low, Length, Carrier, Delay, Hang Up, Mute On Start, Cancel, OK.
  pane.Keys({"M-p", "r"});
  ASSERT_TRUE(pane.WaitFor("Ring Settings"));
  for (const std::string digit : {"1", "2", "3", "4", "5", "6"}) pane.Keys({digit, "Tab"});
  pane.Keys({"Space", "Tab", "Tab", "Tab", "7"});  // Mute on, round past OK to High
  pane.Keys({"BTab", "BTab", "BTab", "BTab", "8"});  // back past Mute to Hang Up
  pane.Keys({"M-l", "9", "Enter"});  // a hot key

  // Comm Paramaters: Down, Down chooses COM3; Up, Up from 2400 goes round to 57600.
  pane.Keys({"M-m", "c", "Down", "Down", "M-b", "Up", "Up", "Enter"});

  // Event Data Setup: the one box of Daily Shut Down, then its time, then Off Hook For.
  pane.Keys({"M-p", "b"});
  ASSERT_TRUE(pane.WaitFor("Event Data Setup"));
  pane.Keys({"M-s", "Space", "Down", "1", "Tab", "2", "Tab", "Space", "Right", "Space"});
  pane.Keys({"BTab", "3", "BTab", "BTab", "Space", "Enter"});
  pane.Keys({"F2"});
  ASSERT_TRUE(pane.WaitFor("Options Saved"));

  const TConfigRecord saved = Saved();
  EXPECT_EQ(saved.InitString, "ATZ");
  EXPECT_EQ(saved.RingHighTone, "7");
  EXPECT_EQ(saved.RingLowTone, "9");
  EXPECT_EQ(saved.RingLength, "3");
  EXPECT_EQ(saved.CarrierWait, "4");
  EXPECT_EQ(saved.RingDelay, "5");
  EXPECT_EQ(saved.HangUpRings, "8");
  EXPECT_EQ(saved.MuteOnStart, 1);
  EXPECT_EQ(saved.ComPort, 2);
  EXPECT_EQ(saved.BaudRate, 5);
  EXPECT_EQ(saved.DailyShutdown, 0);  // checked, then unchecked from the back
  EXPECT_EQ(saved.ShutdownHour, "1");
  EXPECT_EQ(saved.ShutdownMinute, "3");
  EXPECT_EQ(saved.OffHookFor, 0);
  pane.Keys({"Enter", "M-x"});
  ASSERT_TRUE(pane.WaitFor("EXIT=0"));
}

// Alt-1 .. Alt-9 and Alt-0 go to the days of events 1 .. 10, though the toolkit takes
// Alt-1 .. Alt-9 to switch windows.
TEST_F(TwsetupEndToEnd, EveryEventHotKeyReachesItsDays) {
  SetupPane pane(dir.Path());
  ASSERT_TRUE(pane.WaitFor("Warranty Accepted"));
  pane.Keys({"Enter", "M-p", "b"});
  ASSERT_TRUE(pane.WaitFor("Event Data Setup"));
  const std::string digits = "1234567890";
  for (const char digit : digits) pane.Keys({std::string("M-") + digit, std::string(1, digit)});
  pane.Keys({"Enter", "F2"});
  ASSERT_TRUE(pane.WaitFor("Options Saved"));
  const TConfigRecord saved = Saved();
  for (int event = 0; event < 10; ++event)
    EXPECT_EQ(saved.Events[event].Days, std::string(1, digits[event])) << "event " << event + 1;
  pane.Keys({"Enter", "M-x"});
  ASSERT_TRUE(pane.WaitFor("EXIT=0"));
}

// The terminal reports the mouse while twsetup runs (and no longer after it): a click on
// a label focuses its control, a click on a status-line entry runs its command.
TEST_F(TwsetupEndToEnd, ClicksReachLabelsAndTheStatusLine) {
  SetupPane pane(dir.Path());
  ASSERT_TRUE(pane.WaitFor("Warranty Accepted"));
  EXPECT_EQ(pane.Format("#{mouse_any_flag}#{mouse_sgr_flag}"), "11\n");
  pane.ClickOn("Warranty Accepted");
  ASSERT_EQ(pane.Screen().find("NOTICE!"), std::string::npos);

  // The demonstration ring (two rings of a second and a pause of two) holds the program,
  // so F4 typed just after the click is taken only when it has ended.
  pane.ClickOn("F5 Demo Ring");
  pane.Keys({"F4"});
  EXPECT_FALSE(pane.WaitFor("Defaults Restored", 1500ms));
  EXPECT_TRUE(pane.WaitFor("Defaults Restored", 8000ms));
  pane.Keys({"Enter", "M-m", "i"});
  ASSERT_TRUE(pane.WaitFor("Modem Input Strings"));
  // Each line is left after a key, so only the way back in can make it whole again.
  pane.Keys({"Tab", "Right"});
  pane.ClickOn("ATQ0V1X4M0");  // into the line: what is typed replaces its text
  pane.Type("ATZ");
  pane.ClickOn("Modem Answer String");  // its label
  pane.Type("ATS0");
  pane.Keys({"Enter"});
  pane.ClickOn("F2 Save Options");
  ASSERT_TRUE(pane.WaitFor("Options Saved"));
  EXPECT_EQ(Saved().AnswerString, "ATS0");
  EXPECT_EQ(Saved().InitString, "ATZ");
  pane.Keys({"Enter", "M-x"});
  ASSERT_TRUE(pane.WaitFor("EXIT=0"));
  EXPECT_EQ(pane.Format("#{mouse_any_flag}#{mouse_sgr_flag}"), "00\n");
}

TEST_F(TwsetupEndToEnd, SaveWritesWhatTheDialogsAccepted) {
  SetupPane pane(dir.Path());
  ASSERT_TRUE(pane.WaitFor("Warranty Accepted"));
  pane.Keys({"Enter", "F2"});
  ASSERT_TRUE(pane.WaitFor("Options Saved"));
  EXPECT_EQ(dir.Read(kConfigFileName), EncodeConfigRecord(DefaultConfig()));
  pane.Keys({"Enter"});

  // Ring Settings: six characters into High keep five, and Enter accepts the dialog.
  pane.Keys({"M-p", "r"});
  ASSERT_TRUE(pane.WaitFor("Ring Settings"));
  pane.Type("123456");  // the first control: what is typed replaces "500"
  pane.Keys({"Enter"});
  // Typed into Low, then Esc: the working copy keeps its value.
  pane.Keys({"M-p", "r", "M-l", "BSpace"});
  pane.Type("99");
  pane.Keys({"Escape"});
  // Alt-7 in the event dialog goes to event 7's days.
  pane.Keys({"M-p", "b"});
  ASSERT_TRUE(pane.WaitFor("Event Data Setup"));
  pane.Keys({"M-7"});
  pane.Type("X X");
  pane.Keys({"M-0", "x"});
  // Entering a field with Tab and typing replaces its text, as a selected field did.
  pane.Keys({"Tab"});
  pane.Type("07");
  pane.Keys({"Tab", "Right", "BSpace"});
  pane.Type("5");
  pane.Keys({"Enter"});
  // A Load that finds no file changes nothing (the file is moved away for it).
  ASSERT_EQ(std::rename(dir.File(kConfigFileName).c_str(), dir.File("AWAY").c_str()), 0);
  pane.Keys({"F3"});
  EXPECT_EQ(pane.Screen().find("Message"), std::string::npos);
  pane.Keys({"F2"});
  ASSERT_TRUE(pane.WaitFor("Options Saved"));

  const TConfigRecord saved = Saved();
  EXPECT_EQ(saved.RingHighTone, "12345");
  EXPECT_EQ(saved.RingLowTone, "400");
  EXPECT_EQ(saved.Events[6].Days, "X X");
  EXPECT_EQ(saved.Events[9].Days, "x");
  EXPECT_EQ(saved.Events[9].Hour, "07");
  EXPECT_EQ(saved.Events[9].Minute, "05");  // a cursor key first keeps the text to edit
  EXPECT_EQ(saved.Events[0].Days, "");
  pane.Keys({"Enter", "M-x"});
  ASSERT_TRUE(pane.WaitFor("EXIT=0"));
}

TEST_F(TwsetupEndToEnd, LoadsTheFileAtStartAndDefaultsLeaveIt) {
  TConfigRecord record = DefaultConfig();
  record.ExitCodeModifier = "1234567890";
  record.ComPort = 2;
  record.HardwareFlow = 0xFFFE;
  dir.Write(kConfigFileName, EncodeConfigRecord(record));
  const auto before = dir.Read(kConfigFileName);

  SetupPane pane(dir.Path());
  ASSERT_TRUE(pane.WaitFor("Warranty Accepted"));
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitFor("Options Loaded"));
  pane.Keys({"Enter", "M-p", "e"});
  ASSERT_TRUE(pane.WaitFor("Exit Information"));
  EXPECT_NE(pane.Screen().find("   123 "), std::string::npos);  // cut to three on Load
  pane.Keys({"Escape", "F4"});
  ASSERT_TRUE(pane.WaitFor("Defaults Restored"));
  pane.Keys({"Enter", "M-x"});
  ASSERT_TRUE(pane.WaitFor("EXIT=0"));
  EXPECT_EQ(dir.Read(kConfigFileName), before);
}

// Esc with no window open has nothing to cancel: the banner panel stays.
TEST_F(TwsetupEndToEnd, EscOnTheDesktopLeavesTheBannerPanel) {
  SetupPane pane(dir.Path());
  ASSERT_TRUE(pane.WaitFor("Warranty Accepted"));
  pane.Keys({"Enter", "Escape", "Escape"});
  EXPECT_NE(pane.Screen().find("Tarnwick v1.6 Setup Program"), std::string::npos);
  pane.Keys({"M-x"});
  ASSERT_TRUE(pane.WaitFor("EXIT=0"));
}

// A NUL shows as a blank in the line edit, and accepting the dialog keeps it a NUL.
TEST_F(TwsetupEndToEnd, ANulInALoadedTextSurvivesTheDialog) {
  TConfigRecord record = DefaultConfig();
  using namespace std::string_literals;
  record.PleaseWaitText = "Please\0Wait \0"s;
  dir.Write(kConfigFileName, EncodeConfigRecord(record));
  SetupPane pane(dir.Path());
  ASSERT_TRUE(pane.WaitFor("Warranty Accepted"));
  pane.Keys({"Enter"});
  ASSERT_TRUE(pane.WaitFor("Options Loaded"));
  pane.Keys({"Enter", "M-p", "e"});
  ASSERT_TRUE(pane.WaitFor("Exit Information"));
  EXPECT_NE(pane.Screen().find("Please Wait"), std::string::npos);
  pane.Keys({"Enter", "F2"});
  ASSERT_TRUE(pane.WaitFor("Options Saved"));
  EXPECT_EQ(Saved().PleaseWaitText, record.PleaseWaitText);
  pane.Keys({"Enter", "M-x"});
  ASSERT_TRUE(pane.WaitFor("EXIT=0"));
}

// Smaller than 80 x 25 the screen would wrap into garbage: a plain notice instead, and the
// screen comes back, centred as ever, once the window is large enough.
TEST_F(TwsetupEndToEnd, ASmallWindowSaysSoUntilItIsResized) {
  SetupPane pane(dir.Path(), 60, 20);
  ASSERT_TRUE(pane.WaitFor("this window is 60 x 20."));
  std::string screen = pane.Screen();
  EXPECT_NE(screen.find("Tarnwick Setup needs 80 x 25;"), std::string::npos);
  EXPECT_EQ(screen.find("Setup Program"), std::string::npos) << screen;
  EXPECT_EQ(screen.find("F2 Save"), std::string::npos) << screen;

  // tmux keeps what the pane showed when it grows: wait for the notice dialog where a
  // start at 80 x 25 puts it, which only the program's redraw gives.
  pane.Resize(80, 25);
  ASSERT_TRUE(pane.WaitFor("\n        -                            NOTICE!")) << pane.Screen();
  screen = pane.Screen();
  EXPECT_EQ(screen.find("needs 80 x 25"), std::string::npos) << screen;
  EXPECT_EQ(screen.substr(0, screen.find('\n')),
            " ■ Halcyra ■  Setup Program  Modem Configuration  Program Specifics");
  EXPECT_NE(screen.find(" Alt-X Quit  F2 Save Options"), std::string::npos);

  pane.Keys({"Enter"});
  pane.Resize(70, 25);
  ASSERT_TRUE(pane.WaitFor("this window is 70 x 25."));
  pane.Resize(80, 25);
  ASSERT_TRUE(pane.WaitFor("Tarnwick v1.6 Setup Program"));
  pane.Keys({"M-x"});
  ASSERT_TRUE(pane.WaitFor("EXIT=0"));
}

// True where a tone may reach someone, so that the chirp alone is enough.
bool MachineHasASoundDevice() {
  return ::access("/dev/snd", F_OK) == 0 ||
         ::access("/dev/input/by-path/platform-pcspkr-event-spkr", F_OK) == 0;
}

// A directory where TARNWICK.CFG should be is a file that cannot be opened: nothing loads at
// the start, Load and Save fail as for a missing or read-only file, and with no speaker to
// chirp on, each failure rings the terminal's bell.
TEST_F(TwsetupEndToEnd, ADirectoryForTheFileCannotBeLoadedOrSavedAndEachFailureRings) {
  ASSERT_EQ(::mkdir(dir.File(kConfigFileName).c_str(), 0755), 0);
  test::TempDir logs;
  const std::string bells = logs.File("bells");
  const auto bellCount = [&] {
    const std::string text = logs.ReadText("bells");
    return std::count(text.begin(), text.end(), '\n');
  };
  SetupPane pane(dir.Path());
  pane.LogBells(bells);
  ASSERT_TRUE(pane.WaitFor("Warranty Accepted"));
  pane.Keys({"Enter"});
  EXPECT_EQ(pane.Screen().find("Message"), std::string::npos);
  EXPECT_EQ(bellCount(), 0);  // nothing to load is no failure
  pane.Keys({"F3"});
  EXPECT_EQ(pane.Screen().find("Message"), std::string::npos);
  if (!MachineHasASoundDevice()) {
    EXPECT_EQ(bellCount(), 1);
  }
  pane.Keys({"F2"});
  EXPECT_EQ(pane.Screen().find("Message"), std::string::npos);
  if (!MachineHasASoundDevice()) {
    EXPECT_EQ(bellCount(), 2);
  }
  pane.Keys({"M-x"});
  ASSERT_TRUE(pane.WaitFor("EXIT=0"));
  EXPECT_EQ(pane.Screen().find("Runtime error"), std::string::npos);
}

}  // namespace
}  // namespace tw::setup
