// The tty line on a pseudo-terminal: raw while open, the operator's speed and format never
// touched, the found modes back after close (HUPCL off), the UUCP lock and flock().
#include <fcntl.h>
#include <signal.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/linux/device_flock.h"
#include "platform/linux/line_backends.h"
#include "platform/linux/tty_line.h"
#include "platform/linux/uucp_lock.h"
#include "tests/platform/linux/line_test_support.h"
#include "tests/support/temp_dir.h"

namespace tw::test {
namespace {

using linux_platform::LockFileName;
using linux_platform::OpenTtyLineLockedIn;

std::string ReadFile(const std::string& path) {
  std::string s;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[64];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
  }
  return s;
}

bool Exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

std::string LockText(pid_t pid) {
  char t[16];
  std::snprintf(t, sizeof t, "%10d\n", int(pid));
  return t;
}

// A PID that has just ended.
pid_t DeadPid() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// A pseudo-terminal whose slave is set up the way an operator might have left a port: 2400
// bps, seven data bits with even parity, canonical with echo, output processing, HUPCL on.
class Pty : public ::testing::Test {
 protected:
  void SetUp() override {
    master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    slavePath = ::ptsname(master);
    watch = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);  // the test's own view of the modes
    ASSERT_GE(watch, 0);
    termios t{};
    ASSERT_EQ(::tcgetattr(watch, &t), 0);
    cfsetispeed(&t, B2400);
    cfsetospeed(&t, B2400);
    t.c_cflag = (t.c_cflag & ~(CSIZE | PARODD | CSTOPB | CLOCAL)) | CS7 | PARENB | HUPCL | CREAD;
    t.c_iflag |= ICRNL | IXON | IXOFF | INPCK;
    t.c_oflag |= OPOST | ONLCR;
    t.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
    ASSERT_EQ(::tcsetattr(watch, TCSANOW, &t), 0);
    ASSERT_EQ(::tcgetattr(watch, &found), 0);
    lockPath = lockDir.Path() + "/" + LockFileName(slavePath);
  }
  void TearDown() override {
    if (watch >= 0) ::close(watch);
    if (master >= 0) ::close(master);
  }

  termios Now() {
    termios t{};
    EXPECT_EQ(::tcgetattr(watch, &t), 0);
    return t;
  }

  std::unique_ptr<LineBackend> OpenLine(std::string* why) {
    return OpenTtyLineLockedIn(slavePath, {lockDir.Path()}, why);
  }

  std::string ReadMaster(std::size_t n) {
    std::string got;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (got.size() < n && std::chrono::steady_clock::now() < end) {
      char buf[64];
      const int flags = ::fcntl(master, F_GETFL);
      ::fcntl(master, F_SETFL, flags | O_NONBLOCK);
      const ssize_t r = ::read(master, buf, sizeof buf);
      ::fcntl(master, F_SETFL, flags);
      if (r > 0) got.append(buf, static_cast<std::size_t>(r));
      else std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return got;
  }

  int master = -1, watch = -1;
  std::string slavePath, lockPath;
  termios found{};
  TempDir lockDir;
  CountingWaiter waiter;
  linux_platform::RealClock clock;
  FunctionOpener opener{[this](std::string* why) { return OpenLine(why); }};
};

TEST_F(Pty, RawWhileOpenWithSpeedAndFormatAsFound) {
  std::string why;
  auto line = OpenLine(&why);
  ASSERT_NE(line, nullptr) << why;
  const termios t = Now();
  EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
  EXPECT_EQ(t.c_iflag & (ICRNL | IXON | IXOFF), 0u);
  EXPECT_EQ(t.c_oflag & OPOST, 0u);
  EXPECT_EQ(t.c_cflag & (CLOCAL | CREAD), tcflag_t(CLOCAL | CREAD));
  EXPECT_EQ(t.c_cflag & HUPCL, 0u);
  EXPECT_EQ(cfgetospeed(&t), B2400);
  EXPECT_EQ(cfgetispeed(&t), B2400);
  // (A pseudo-terminal keeps only eight bits without parity, whatever it is told.)
  const tcflag_t format = CSIZE | PARENB | PARODD | CSTOPB;
  EXPECT_EQ(t.c_cflag & format, found.c_cflag & format);
  EXPECT_EQ(t.c_iflag & INPCK, tcflag_t(INPCK));  // parity checking is the format's, kept
  line->Close();
}

TEST_F(Pty, CloseBringsBackTheFoundModesButHupcl) {
  std::string why;
  auto line = OpenLine(&why);
  ASSERT_NE(line, nullptr) << why;
  line->Close();
  termios expected = found;
  expected.c_cflag &= ~HUPCL;
  const termios t = Now();
  EXPECT_EQ(t.c_iflag, expected.c_iflag);
  EXPECT_EQ(t.c_oflag, expected.c_oflag);
  EXPECT_EQ(t.c_lflag, expected.c_lflag);
  EXPECT_EQ(t.c_cflag, expected.c_cflag);
  EXPECT_EQ(cfgetospeed(&t), B2400);
  EXPECT_EQ(std::memcmp(t.c_cc, expected.c_cc, sizeof t.c_cc), 0);
}

TEST_F(Pty, BytesPassUntranslatedBothWaysAndAPtyHasCtsButNoCarrier) {
  SerialDriver driver(opener, waiter, clock);
  ASSERT_TRUE(driver.SerialOpen(1)) << driver.OpenError();
  const std::string in("AT\r\n\x03\x7f\xff\x13Z", 9);
  ASSERT_EQ(::write(master, in.data(), in.size()), ssize_t(in.size()));
  ASSERT_TRUE(Eventually([&] { return driver.ReceiveCount.load() == 8; }));
  EXPECT_EQ(Drain(driver), std::string("AT\r\n\x03\x7f\xffZ", 8));  // the XOFF was the driver's
  driver.CtsWait = true;  // CTS reads present: no wait
  const auto start = std::chrono::steady_clock::now();
  for (unsigned char c : std::string("ok\n\x11")) driver.SerialSendByte(c);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(ReadMaster(4), "ok\n\x11");
  EXPECT_FALSE(driver.SerialCarrier());
  driver.SerialClose();
}

// The driver marks breaks in the input (a pseudo-terminal carries none, so only the data
// side is seen here): every byte value, the marks' own FF and NUL among them, comes out as
// written, a block at a time, and nothing is taken for a break.
TEST_F(Pty, EveryByteValuePassesTheBreakMarkingUnchanged) {
  std::string why;
  auto line = OpenLine(&why);
  ASSERT_NE(line, nullptr) << why;
  EXPECT_EQ(Now().c_iflag & (PARMRK | IGNBRK | BRKINT | ISTRIP), tcflag_t(PARMRK));
  std::mutex mutex;
  std::string got;
  int breaks = 0;
  line->OnBreak([&] {
    std::lock_guard<std::mutex> lock(mutex);
    ++breaks;
  });
  line->StartBlocks([&](const std::uint8_t* bytes, std::size_t n) {
    std::lock_guard<std::mutex> lock(mutex);
    got.append(reinterpret_cast<const char*>(bytes), n);
  });
  std::string in;
  for (int i = 0; i < 256; ++i) in += static_cast<char>(i);
  in += std::string("\xff\x00\x00\xff\xff\x00\xff", 7) + in;
  ASSERT_EQ(::write(master, in.data(), in.size()), ssize_t(in.size()));
  EXPECT_TRUE(Eventually([&] {
    std::lock_guard<std::mutex> lock(mutex);
    return got.size() >= in.size();
  }));
  line->Close();
  EXPECT_EQ(got, in);
  EXPECT_EQ(breaks, 0);
}

TEST_F(Pty, TheLockIsHeldWhileOpenInTheSharedFormAndGoneAfter) {
  std::string why;
  auto line = OpenLine(&why);
  ASSERT_NE(line, nullptr) << why;
  EXPECT_EQ(ReadFile(lockPath), LockText(::getpid()));
  EXPECT_EQ(ReadFile(lockPath).size(), 11u);
  line->Close();
  EXPECT_FALSE(Exists(lockPath));
}

TEST_F(Pty, ALockOfALiveProcessRefusesThePort) {
  const std::string theirs = LockText(::getppid());
  FILE* f = std::fopen(lockPath.c_str(), "w");
  std::fputs(theirs.c_str(), f);
  std::fclose(f);
  std::string why;
  EXPECT_EQ(OpenLine(&why), nullptr);
  EXPECT_NE(why.find("in use by process " + std::to_string(::getppid())), std::string::npos) << why;
  EXPECT_EQ(ReadFile(lockPath), theirs);  // left alone
  EXPECT_EQ(Now().c_lflag & ICANON, tcflag_t(ICANON));  // and the port untouched
}

// flock() on the device, as picocom and tio take it: held while open, gone after close.
TEST_F(Pty, TheDeviceIsFlockedWhileOpen) {
  std::string why;
  auto line = OpenLine(&why);
  ASSERT_NE(line, nullptr) << why;
  const int other = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(::flock(other, LOCK_EX | LOCK_NB), 0);
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_EQ(linux_platform::FlockHolder(other), ::getpid());
  line->Close();
  EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
  ::close(other);
}

TEST_F(Pty, APortAnotherProcessFlockedIsRefusedNamingIt) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    const int fd = ::open(slavePath.c_str(), O_RDWR | O_NOCTTY);
    const char ok = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'y' : 'n';
    [[maybe_unused]] ssize_t n = ::write(ready[1], &ok, 1);
    ::pause();
    ::_exit(0);
  }
  struct Reap {  // the holder goes whatever the test's outcome
    pid_t pid;
    ~Reap() {
      if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
    }
  } reap{holder};
  char ok = 0;
  ASSERT_EQ(::read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  std::string why;
  EXPECT_EQ(OpenLine(&why), nullptr);
  EXPECT_NE(why.find(slavePath + " is in use by process " + std::to_string(holder) + " ("),
            std::string::npos) << why;
  EXPECT_NE(why.find("flock()"), std::string::npos) << why;
  EXPECT_FALSE(Exists(lockPath));                       // no lock file of ours left behind
  EXPECT_EQ(Now().c_lflag & ICANON, tcflag_t(ICANON));  // and the port untouched
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  reap.pid = 0;
  ::close(ready[0]);
  ::close(ready[1]);
  auto line = OpenLine(&why);  // the kernel let go with the process
  ASSERT_NE(line, nullptr) << why;
  line->Close();
}

TEST_F(Pty, AStaleLockIsTakenOver) {
  for (const std::string& stale : {LockText(DeadPid()), std::string("garbage\n"), std::string()}) {
    FILE* f = std::fopen(lockPath.c_str(), "w");
    std::fputs(stale.c_str(), f);
    std::fclose(f);
    std::string why;
    auto line = OpenLine(&why);
    ASSERT_NE(line, nullptr) << why;
    EXPECT_EQ(ReadFile(lockPath), LockText(::getpid()));
    line->Close();
    EXPECT_FALSE(Exists(lockPath));
  }
}

TEST_F(Pty, NoUsableLockDirectoryStillOpensAndKeepsWhyForTheNotice) {
  std::string why;
  linux_platform::SharedUucpLock kept;
  lockDir.Write("FILE", std::string("x"));
  auto line = OpenTtyLineLockedIn(slavePath, {"/nonexistent/lock", lockDir.File("FILE")}, &why,
                                  &kept);
  ASSERT_NE(line, nullptr) << why;
  ASSERT_NE(kept, nullptr);
  EXPECT_FALSE(kept->Held());
  EXPECT_EQ(kept->Unusable(), "/nonexistent/lock: No such file or directory; " +
                                  lockDir.File("FILE") + ": not a directory");
  line->Close();
}

TEST_F(Pty, AFarEndThatGoesAwayLeavesTheSwitchRunning) {
  SerialDriver driver(opener, waiter, clock);
  ASSERT_TRUE(driver.SerialOpen(1)) << driver.OpenError();
  ::close(watch);
  watch = -1;
  ::close(master);
  master = -1;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (unsigned char c : std::string("ATH0\r")) driver.SerialSendByte(c);
  EXPECT_FALSE(driver.SerialCarrier());
  const auto start = std::chrono::steady_clock::now();
  driver.SerialClose();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
}

TEST_F(Pty, AFarEndGoneIsAFailureWithinASecondAndAKeptLockOutlivesTheLine) {
  linux_platform::SharedUucpLock kept;
  std::string why;
  auto line = OpenTtyLineLockedIn(slavePath, {lockDir.Path()}, &why, &kept);
  ASSERT_NE(line, nullptr) << why;
  line->Start([](std::uint8_t) {});
  EXPECT_FALSE(line->Failed());
  ::close(master);  // the modem unplugged
  master = -1;
  const auto start = std::chrono::steady_clock::now();
  while (!line->Failed() && std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(line->Failed());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_FALSE(line->Lines().dcd);
  EXPECT_EQ(line->FailureReason(), "the tty was hung up");
  line->Close();
  EXPECT_EQ(ReadFile(lockPath), LockText(::getpid()));  // still ours while the line is away
  kept.reset();
  EXPECT_FALSE(Exists(lockPath));
}

TEST_F(Pty, AReopenUnderAKeptLockUsesItAndAPathNowElsewhereIsLockedAfresh) {
  linux_platform::SharedUucpLock kept;
  std::string why;
  auto line = OpenTtyLineLockedIn(slavePath, {lockDir.Path()}, &why, &kept);
  ASSERT_NE(line, nullptr) << why;
  line->Close();
  // The same device again: the kept lock serves, nothing new is taken.
  line = OpenTtyLineLockedIn(slavePath, {lockDir.Path()}, &why, &kept);
  ASSERT_NE(line, nullptr) << why;
  EXPECT_EQ(kept->Path(), lockPath);
  line->Close();
  // The path now leads to another pseudo-terminal (a link made anew): that one is locked and
  // the old lock let go.
  const int other = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::grantpt(other), 0);
  ASSERT_EQ(::unlockpt(other), 0);
  const std::string link = lockDir.File("COM1");
  ASSERT_EQ(::symlink(::ptsname(other), link.c_str()), 0);
  line = OpenTtyLineLockedIn(link, {lockDir.Path()}, &why, &kept);
  ASSERT_NE(line, nullptr) << why;
  EXPECT_EQ(kept->Path(), lockDir.Path() + "/" + LockFileName(::ptsname(other)));
  EXPECT_FALSE(Exists(lockPath));
  line->Close();
  kept.reset();
  ::close(other);
}

// --line-settings: the rate and format are set and read back, and stay for the program that
// takes the line after the close; what the device does not keep is refused with the reason.
TEST_F(Pty, SettingsAreSetCheckedAndLeftForTheNextProgram) {
  using P = LineSettings::Parity;
  const struct {
    const char* name;
    LineSettings settings;
    bool taken;
    speed_t speedAfter;  // while open and after the close
    const char* reason;
  } cases[] = {
      {"57600 8N1", {57600, P::None, 8, 1}, true, B57600, ""},
      {"9600 8N2", {9600, P::None, 8, 2}, true, B9600, ""},
      // A pseudo-terminal keeps eight bits without parity, whatever it is told.
      {"9600 7E1", {9600, P::Even, 7, 1}, false, B9600, "did not take"},
      {"no such rate", {1234, P::None, 8, 1}, false, B2400, "no such rate as 1234 bps"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    termios back = found;
    ASSERT_EQ(::tcsetattr(watch, TCSANOW, &back), 0);
    std::string why;
    auto line = OpenLine(&why);
    ASSERT_NE(line, nullptr) << why;
    why.clear();
    EXPECT_EQ(line->ApplySettings(c.settings, &why), c.taken);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
    termios t = Now();
    EXPECT_EQ(cfgetospeed(&t), c.speedAfter);
    EXPECT_EQ(t.c_lflag & ICANON, 0u);  // still raw
    line->Close();
    t = Now();
    if (c.taken) {
      EXPECT_EQ(cfgetospeed(&t), c.speedAfter);
      EXPECT_EQ(t.c_cflag & CSTOPB, c.settings.stopBits == 2 ? tcflag_t(CSTOPB) : 0u);
      EXPECT_EQ(t.c_lflag & ICANON, found.c_lflag & ICANON);  // the rest as found
    } else {
      EXPECT_EQ(cfgetospeed(&t), B2400);
    }
  }
}

// A device made anew (a USB modem plugged in again, a pseudo-terminal made again) comes up
// at its driver's defaults; opened with the first open's modes, it gets those back.
TEST_F(Pty, ALineOpenedAgainGetsTheModesOfItsFirstOpen) {
  linux_platform::SharedTtyModes first;
  linux_platform::SharedUucpLock kept;
  std::string why;
  const std::string link = lockDir.File("COM1");
  ASSERT_EQ(::symlink(slavePath.c_str(), link.c_str()), 0);
  auto line = OpenTtyLineLockedIn(link, {lockDir.Path()}, &why, &kept, &first);
  ASSERT_NE(line, nullptr) << why;
  line->Close();
  ASSERT_NE(first, nullptr);

  const int other = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::grantpt(other), 0);
  ASSERT_EQ(::unlockpt(other), 0);
  const int otherWatch = ::open(::ptsname(other), O_RDWR | O_NOCTTY);
  ASSERT_GE(otherWatch, 0);
  termios t{};
  ASSERT_EQ(::tcgetattr(otherWatch, &t), 0);
  cfsetospeed(&t, B19200);
  cfsetispeed(&t, B19200);
  ASSERT_EQ(::tcsetattr(otherWatch, TCSANOW, &t), 0);
  ASSERT_EQ(::unlink(link.c_str()), 0);
  ASSERT_EQ(::symlink(::ptsname(other), link.c_str()), 0);

  line = OpenTtyLineLockedIn(link, {lockDir.Path()}, &why, &kept, &first);
  ASSERT_NE(line, nullptr) << why;
  ASSERT_EQ(::tcgetattr(otherWatch, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B2400);
  EXPECT_EQ(t.c_lflag & ICANON, 0u);  // raw, as at every open
  line->Close();
  ASSERT_EQ(::tcgetattr(otherWatch, &t), 0);
  EXPECT_EQ(cfgetospeed(&t), B2400);  // and so it is left
  EXPECT_EQ(t.c_lflag & ICANON, found.c_lflag & ICANON);
  kept.reset();
  ::close(otherWatch);
  ::close(other);
}

TEST_F(Pty, CloseIsPromptOnAQuietLine) {
  std::string why;
  auto line = OpenLine(&why);
  ASSERT_NE(line, nullptr) << why;
  line->Start([](std::uint8_t) {});
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto start = std::chrono::steady_clock::now();
  line->Close();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

TEST(TtyOpen, FailuresSayWhy) {
  TempDir dir;
  dir.Write("plain", std::string("not a port"));
  struct Case {
    std::string path, reason;
  };
  for (const Case& c : {Case{dir.File("plain"), "not a serial line"},
                        Case{dir.File("missing"), "cannot open"}}) {
    std::string why;
    EXPECT_EQ(OpenTtyLineLockedIn(c.path, {dir.Path()}, &why), nullptr);
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  EXPECT_FALSE(Exists(dir.File("LCK..plain")));  // a failed open leaves no lock behind
}

// A port the user may not open: the message names the device the link leads to and the
// group to join, or, for a device of group root, that it needs a group of its own. Root
// opens anything, so as root the open is tried by a child that has become nobody; a user
// can give its own pseudo-terminal only a group of its own.
TEST_F(Pty, APortTheUserMayNotOpenNamesTheDeviceAndItsGroup) {
  const bool root = ::geteuid() == 0;
  const struct group* dialout = ::getgrnam("dialout");
  const gid_t joinable = root ? (dialout ? dialout->gr_gid : 20) : ::getegid();
  const struct group* joinableGroup = ::getgrgid(joinable);
  ASSERT_NE(joinableGroup, nullptr);
  const struct {
    gid_t gid;
    std::string said;
  } cases[] = {
      {joinable, "; add the user to group " + std::string(joinableGroup->gr_name) + " (adduser"},
      {0, "; give the device a group of its own (a udev rule)"},
  };
  const std::string link = lockDir.File("COM1");
  ASSERT_EQ(::symlink(slavePath.c_str(), link.c_str()), 0);
  ASSERT_EQ(::chmod(lockDir.Path().c_str(), 0777), 0);  // nobody may lock in it
  for (const auto& c : cases) {
    if (c.gid == 0 && !root) continue;
    ASSERT_EQ(::chown(slavePath.c_str(), static_cast<uid_t>(-1), c.gid), 0);
    ASSERT_EQ(::chmod(slavePath.c_str(), 0), 0);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipeFds[0]);
      if (root && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
      std::string why;
      auto line = OpenTtyLineLockedIn(link, {lockDir.Path()}, &why);
      if (line) why = "opened";
      (void)!::write(pipeFds[1], why.data(), why.size());
      ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string why;
    char buf[512];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) why.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(why.find(slavePath + " (" + link + "): permission denied"), std::string::npos) << why;
    EXPECT_NE(why.find(c.said), std::string::npos) << why;
  }
}

TEST(LockName, IsThePathUnderDevWithSlashesAsUnderscores) {
  EXPECT_EQ(LockFileName("/dev/ttyS0"), "LCK..ttyS0");
  EXPECT_EQ(LockFileName("/dev/pts/3"), "LCK..pts_3");
}

}  // namespace
}  // namespace tw::test
