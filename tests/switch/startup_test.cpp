#include "switch/core/startup.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "tests/support/sim_run.h"

namespace tw {
namespace {

using sim::Sec;
using test::SimSwitch;

DateTime Monday9() { return sim::SimMachine::When(1994, 3, 7, 9, 0, 0); }

TEST(Startup, MissingConfigurationShowsTheErrorAndEndsWithZero) {
  SimSwitch t(Monday9());
  const auto r = t.Run();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(t.Row(1), std::string(80, ' '));
  const std::string message(
      cp437(" ■ Tarnwick v1.5 configuration file error! ■ Please run TWSETUP.EXE ■ "));
  EXPECT_EQ(t.Row(2).substr(0, message.size()), message);
  EXPECT_EQ(Foreground(t.At(2, 2).attr), kLightRed);
  EXPECT_EQ(t.machine.lines.opens, 0);  // the port was never touched
  EXPECT_TRUE(t.machine.screen.cursorShape.Visible());
  // Headless, a supervisor's log gets it too.
  EXPECT_EQ(t.machine.stopReport.told, std::vector<std::vector<std::string>>{{message}});
}

TEST(Startup, PortOutsideOneToFourIsTheCommunicationsErrorAndTouchesNoFile) {
  SimSwitch t(Monday9());
  TConfigRecord cfg = DefaultConfig();
  cfg.ComPort = 4;
  t.WriteConfig(cfg);
  t.InstallLine();
  const auto r = t.Run();
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(t.Row(1).substr(0, 62),
            std::string(cp437(" ■ Error Initializing Communications!  Please Run TWSETUP.EXE.")));
  EXPECT_EQ(t.machine.lines.opens, 0);
  EXPECT_FALSE(t.dir.Has("TARNWICK.DAT"));
  EXPECT_FALSE(t.dir.Has("030794.TWK"));
}

TEST(Startup, ALineThatWillNotOpenIsTheCommunicationsErrorWithItsReason) {
  SimSwitch t(Monday9());
  t.WriteConfig(DefaultConfig());
  const auto r = t.Run();  // no line installed
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(t.Row(1).find("Error Initializing Communications"), std::string::npos);
  EXPECT_NE(t.Row(2).find("no simulated line"), std::string::npos);
  const std::vector<std::vector<std::string>> told{
      {t.Row(1).substr(0, 62), "   no simulated line installed"}};
  EXPECT_EQ(t.machine.stopReport.told, told);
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
