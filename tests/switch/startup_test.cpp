#include "switch/core/startup.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/cp437.h"
#include "tests/support/sim_run.h"

namespace tw {
namespace {

using sim::Sec;
using test::SimSwitch;

DateTime Monday9() { return sim::SimMachine::When(1994, 3, 7, 9, 0, 0); }

TEST(Startup, MissingConfigurationShowsTheErrorAndEnds251) {
  SimSwitch t(Monday9());
  const auto r = t.Run();
  EXPECT_EQ(r.exitCode, 251);
  EXPECT_EQ(t.Row(1), std::string(80, ' '));
  const std::string message(
      cp437(" ■ Tarnwick v1.5 configuration file error! ■ Please run TWSETUP.EXE ■ "));
  EXPECT_EQ(t.Row(2).substr(0, message.size()), message);
  EXPECT_EQ(Foreground(t.At(2, 2).attr), kLightRed);
  EXPECT_EQ(t.machine.lines.opens, 0);  // the port was never touched
  EXPECT_TRUE(t.machine.screen.cursorShape.Visible());
}

// Every error that stops the switch before it runs: its own exit code, never 0 (the code of
// a quit, on which the loop script stops), and one line for the supervisor's log that names
// the file or line and the reason. No file of the switch's is touched.
TEST(Startup, ErrorsBeforeTheRunEndWithTheirCodeAndOneLineSaysWhy) {
  struct Case {
    const char* name;
    std::function<void(SimSwitch&)> setUp;
    int exitCode;
    std::string what;    // the line's start: which error
    std::string reason;  // and the reason (to where the directory's name would follow)
  };
  const Case cases[] = {
      {"no configuration", [](SimSwitch&) {}, 251,
       "tarnwick: the configuration cannot be read: ", "TARNWICK.CFG: file not found (in "},
      {"a port outside 1..4",
       [](SimSwitch& t) {
         TConfigRecord cfg = DefaultConfig();
         cfg.ComPort = 4;
         t.WriteConfig(cfg);
         t.InstallLine();
       },
       252, "tarnwick: the line cannot be opened: ", "COM5 is not a port (COM1 to COM4)"},
      {"no line", [](SimSwitch& t) { t.WriteConfig(DefaultConfig()); }, 252,
       "tarnwick: the line cannot be opened: ", "no simulated line installed"},
      {"the line held",
       [](SimSwitch& t) {
         t.WriteConfig(DefaultConfig());
         t.InstallLine();
         t.machine.lines.heldBy = "4711 (picocom)";
       },
       253, "tarnwick: the line is held by another program: ",
       "COM1 is in use by 4711 (picocom)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SimSwitch t(Monday9());
    c.setUp(t);
    const auto r = t.Run();
    EXPECT_EQ(r.exitCode, c.exitCode);
    ASSERT_EQ(t.machine.stopReport.told.size(), 1u);
    ASSERT_EQ(t.machine.stopReport.told[0].size(), 1u);
    const std::string told = c.what + c.reason;
    EXPECT_EQ(t.machine.stopReport.told[0][0].substr(0, told.size()), told);
    // The service manager's status says it too (and nothing says ready).
    const auto& said = t.machine.service.messages;
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].text.substr(0, told.size() - 3), "STATUS=" + told.substr(10));
    EXPECT_FALSE(t.dir.Has("TARNWICK.DAT"));
    EXPECT_FALSE(t.dir.Has("030794.TWK"));
    EXPECT_TRUE(t.machine.screen.cursorShape.Visible());
    // On a screen the setup program's message stays, with the reason under it.
    if (c.exitCode != 251) {
      EXPECT_EQ(t.Row(1).substr(0, 62),
                std::string(cp437(" ■ Error Initializing Communications!  Please Run TWSETUP.EXE.")));
      EXPECT_EQ(t.Row(2).find("   " + c.reason), 0u) << t.Row(2);
    }
  }
}

TEST(Startup, ShortConfigurationIsRunTimeError100WithTheCursorBack) {
  SimSwitch t(Monday9());
  t.dir.Write("TARNWICK.CFG", std::vector<std::uint8_t>(100, 0));
  const auto r = t.Run();
  EXPECT_EQ(r.runtimeError, 100);
  EXPECT_EQ(r.exitCode, 100);
  EXPECT_TRUE(t.machine.screen.cursorShape.Visible());
}

TEST(Startup, AltXQuitsWithTheThankYouLineAndClosesThePort) {
  SimSwitch t(Monday9());
  t.WriteConfig(DefaultConfig());
  auto line = t.InstallLine();
  t.machine.keyboard.PressExtended(Sec(2), kScanAltX);
  const auto r = t.Run();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(t.Row(2).substr(0, 38), std::string(cp437(" ■ Thank you for using Tarnwick v1.6! ")));
  EXPECT_TRUE(line->closed);
  EXPECT_FALSE(t.machine.lines.claimed);  // the lock is let go, for the BBS
  EXPECT_TRUE(line->dtr);  // DTR stays up after the port is closed
  EXPECT_TRUE(t.machine.stopReport.told.empty());  // a quit is no error
  EXPECT_TRUE(t.machine.screen.cursorShape.Visible());
  const std::string log = t.dir.ReadText("030794.TWK");
  EXPECT_NE(log.find(std::string(cp437("█▓▒░ Tarnwick v1.6 Quit At 09:00"))), std::string::npos);
}

// A line that reads the daily log as the port closes.
class LogAtClose : public sim::RecordingLine {
 public:
  LogAtClose(sim::SimClock& clock, const test::TempDir& dir) : RecordingLine(clock), dir_(dir) {}
  void Close() override {
    if (!closed) logAtClose = dir_.ReadText("030794.TWK");
    RecordingLine::Close();
  }
  std::string logAtClose;

 private:
  const test::TempDir& dir_;
};

TEST(Startup, AnExitSignalIsLoggedWhileThePortIsStillOpen) {
  for (const int signal : {15, 2, 1}) {
    SCOPED_TRACE(signal);
    SimSwitch t(Monday9());
    t.WriteConfig(DefaultConfig());
    auto line = std::make_shared<LogAtClose>(t.machine.clock, t.dir);
    t.machine.lines.line = line;
    t.machine.waiter.SignalAt(Sec(95), signal);
    const auto r = t.Run();
    EXPECT_EQ(r.signal, signal);
    const std::string entry =
        " ! Tarnwick v1.6 Stopped By Signal " + std::to_string(signal) + " At 09:01";
    EXPECT_NE(line->logAtClose.find(entry), std::string::npos) << line->logAtClose;
    const std::string log = t.dir.ReadText("030794.TWK");
    EXPECT_EQ(log.find(entry), log.rfind(entry));  // once
    EXPECT_TRUE(line->closed);
    EXPECT_FALSE(t.machine.lines.claimed);
  }
}

TEST(WaitDiskMotor, WaitsOnlyWhileAMotorRunsAndAtMost91Ticks) {
  const struct {
    std::uint8_t motor;
    std::int64_t startTick;  // the tick count when the wait begins (-1: as the clock reads)
    double minSeconds, maxSeconds;
  } cases[] = {
      {0x00, -1, 0.0, 0.01},
      {0x01, -1, 4.9, 5.1},      // 91 ticks of 1/18.2 s
      {0x10, -1, 0.0, 0.01},     // bits above 3 are not motors
      {0x08, 1572400, 0.0, 0.01},  // late in the day the deadline wraps and the wait ends
  };
  for (const auto& c : cases) {
    sim::SimClock clock(sim::SimMachine::When(1994, 3, 7, 9, 0, 0));
    clock.diskMotor = c.motor;
    if (c.startTick >= 0) clock.biosTickOffset = c.startTick - clock.BiosTicks();
    const auto begun = clock.Elapsed();
    WaitDiskMotor(clock);
    const double secs = static_cast<double>(clock.Elapsed() - begun) / 1e6;
    EXPECT_GE(secs, c.minSeconds) << int(c.motor);
    EXPECT_LE(secs, c.maxSeconds) << int(c.motor);
  }
}

}  // namespace
}  // namespace tw
