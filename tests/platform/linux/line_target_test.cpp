// Which line COMn is (./COMn in the current directory, else /dev/ttyS<n-1>) and the remote
// line over TCP that an address file names: found, refused with a reason, connected within
// its limit, and spoken to exactly as over a unix socket.
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "platform/linux/line_backends.h"
#include "platform/linux/line_target.h"
#include "platform/linux/linux_platform.h"
#include "platform/linux/tcp_connect.h"
#include "platform/safe_file.h"
#include "tests/platform/linux/line_test_support.h"
#include "tests/platform/linux/rfc2217_test_server.h"
#include "tests/support/temp_dir.h"

namespace tw::test {
namespace {

using linux_platform::LineTarget;
using Kind = LineTarget::Kind;
using Event = Rfc2217TestServer::Event;

// Runs the test in a directory of its own, as the switch runs in the BBS's directory.
class InDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    char* here = ::getcwd(nullptr, 0);
    ASSERT_NE(here, nullptr);
    before_ = here;
    std::free(here);
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
  }
  void TearDown() override { EXPECT_EQ(::chdir(before_.c_str()), 0); }

  TempDir dir;

 private:
  std::string before_;
};

void Link(const std::string& target, const std::string& name) {
  ASSERT_EQ(::symlink(target.c_str(), name.c_str()), 0) << name;
}

int BoundUnixSocket(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
  EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  return fd;
}

TEST_F(InDirectory, ComNIsWhatIsThereAndTheMachinesPortOnlyWhenNothingIs) {
  dir.Write("COM2", std::string("# the hall\nrfc2217://ts1.example.net:7001\n"));
  const int socket = BoundUnixSocket("COM3");
  Link("/dev/null", "COM4");  // a device through a link: that device
  struct Case {
    int port;
    Kind kind;
    std::string path, host;
    int tcpPort;
  };
  for (const Case& c : {Case{1, Kind::Tty, "/dev/ttyS0", "", 0},
                        Case{2, Kind::Tcp, "./COM2", "ts1.example.net", 7001},
                        Case{3, Kind::UnixSocket, "./COM3", "", 0},
                        Case{4, Kind::Tty, "./COM4", "", 0}}) {
    LineTarget t;
    std::string why;
    ASSERT_TRUE(linux_platform::ResolveLine(c.port, &t, &why)) << c.port << ": " << why;
    EXPECT_EQ(t.kind, c.kind) << c.port;
    EXPECT_EQ(t.path, c.path) << c.port;
    EXPECT_EQ(t.host, c.host) << c.port;
    EXPECT_EQ(t.port, c.tcpPort) << c.port;
  }
  ::close(socket);
  // A path given outright (a tool's line) is judged the same way, but has no port to fall
  // back to.
  LineTarget t;
  std::string why;
  ASSERT_TRUE(linux_platform::ResolveLinePath("COM2", &t, &why)) << why;
  EXPECT_EQ(t.kind, Kind::Tcp);
  EXPECT_FALSE(linux_platform::ResolveLinePath("COM9", &t, &why));
  EXPECT_EQ(why, "COM9: no such line (No such file or directory)");
}

// A ./COMn that is there but is no line is an error, never a fall back to another port.
TEST_F(InDirectory, AComNThatIsNoLineSaysWhyAndNeverFallsBack) {
  Link("/dev/ttyUSB97", "COM1");               // the USB modem unplugged
  Link("missing/deeper/ttyX", "COM2");         // a path that does not lead anywhere
  dir.Write("COM3", std::string("telnet://ts1:23\n"));
  dir.Write("COM4", std::string(5000, '#'));   // too long to be an address file
  struct Case {
    int port;
    std::string why;
  };
  for (const Case& c :
       {Case{1, "./COM1 -> /dev/ttyUSB97: no such device"},
        Case{2, "./COM2 -> missing/deeper/ttyX: no such device"},
        Case{3, "./COM3: line 1: expected rfc2217://HOST:PORT, found a line that does not begin "
                "with rfc2217://"},
        Case{4, "./COM4: expected rfc2217://HOST:PORT, found a file of more than 4096 bytes"}}) {
    LineTarget t;
    std::string why;
    EXPECT_FALSE(linux_platform::ResolveLine(c.port, &t, &why)) << c.port;
    EXPECT_EQ(why, c.why);
    // What the switch shows is the same reason, and none of these is a line held.
    linux_platform::LinuxLineOpener opener;
    LineOpenFailure failure;
    EXPECT_EQ(opener.Open(c.port, &failure), nullptr);
    EXPECT_EQ(failure.reason, c.why);
    EXPECT_EQ(failure.kind, LineOpenFailure::Kind::kUnopenable);
  }
}

// The line's name in a directory another user may write: every link on the way and the file
// itself must be root's or the running user's, else the line is refused with whose it is,
// before anything is connected to, opened or read out.
TEST_F(InDirectory, ALineOfAnotherUserIsNotUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs files of another user";
  constexpr uid_t kOther = 65534;
  Rfc2217TestServer server{Rfc2217TestServer::OnLoopbackTcp{}};
  const std::string address = "rfc2217://127.0.0.1:" + std::to_string(server.Port()) + "\n";
  dir.Write("COM1", address);                       // the other user's server
  ASSERT_EQ(::chown("COM1", kOther, kOther), 0);
  const int socket = BoundUnixSocket("COM2");       // the other user's fake modem
  ASSERT_EQ(::listen(socket, 1), 0);
  ASSERT_EQ(::chown("COM2", kOther, kOther), 0);
  dir.Write("secret", std::string("root:$6$SECRETSALT$hash:19000\n"));
  Link("secret", "COM3");                           // a link to a file to be read out
  ASSERT_EQ(::lchown("COM3", kOther, kOther), 0);
  ASSERT_EQ(::mkdir("shared", 0777), 0);            // root's own link, where anyone may move it
  ASSERT_EQ(::chmod("shared", 0777), 0);
  Link("/dev/null", "shared/COM4");
  const std::string runs = "), and the switch runs as root: only a line of root's or of that "
                           "user's is used";
  safe_file::SetProgramDescription("the switch");
  struct Case {
    std::string path, why;
  };
  for (const Case& c : {
           Case{"./COM1", "./COM1 is an address file owned by nobody (uid 65534" + runs},
           Case{"./COM2", "./COM2 is a socket owned by nobody (uid 65534" + runs},
           Case{"./COM3", "./COM3 is a link owned by uid 65534; not followed"},
           Case{"shared/COM4", "shared/COM4 is a link in " + dir.Path() +
                                   "/shared, which others may write (mode 0777) and which has "
                                   "no sticky bit; not followed (set it with chmod +t, or keep "
                                   "links out of it)"},
       }) {
    LineTarget t;
    std::string why;
    EXPECT_FALSE(linux_platform::ResolveLinePath(c.path, &t, &why)) << c.path;
    EXPECT_EQ(why, c.why);
    EXPECT_EQ(why.find("SECRET"), std::string::npos);
  }
  // Checked again at the open: a socket that became another user's after the line was found.
  ASSERT_EQ(::chown("COM2", 0, 0), 0);
  LineTarget t;
  std::string why;
  ASSERT_TRUE(linux_platform::ResolveLinePath("./COM2", &t, &why)) << why;
  ASSERT_EQ(::chown("COM2", kOther, kOther), 0);
  EXPECT_EQ(linux_platform::OpenLineTarget(t, &why), nullptr);
  EXPECT_EQ(why, "./COM2 is a socket owned by nobody (uid 65534" + runs);
  ASSERT_EQ(::fcntl(socket, F_SETFL, O_NONBLOCK), 0);
  const int pending = ::accept4(socket, nullptr, nullptr, SOCK_CLOEXEC);
  EXPECT_EQ(pending, -1) << "the other user's socket was connected to";
  ::close(socket);
  EXPECT_TRUE(server.Wire().empty());

  // A device opened by its name, where another user could put a link of his in its place
  // between the look and the open: not used.
  ASSERT_EQ(::mknod("shared/COM5", S_IFCHR | 0666, makedev(1, 3)), 0);
  ASSERT_TRUE(linux_platform::ResolveLinePath("shared/COM5", &t, &why)) << why;
  EXPECT_EQ(linux_platform::OpenLineTarget(t, &why), nullptr);
  EXPECT_EQ(why, "shared/COM5 is a device in " + dir.Path() +
                     "/shared, which others may write (mode 0777) and which has no sticky bit; "
                     "not used (set the sticky bit with chmod +t, or link to the device)");
}

TEST_F(InDirectory, AnAddressFileIsTheSameLineOverTcp) {
  Rfc2217TestServer server{Rfc2217TestServer::OnLoopbackTcp{}};
  dir.Write("COM1", "rfc2217://127.0.0.1:" + std::to_string(server.Port()) + "  # test server\n");
  linux_platform::LinuxLineOpener opener;
  CountingWaiter waiter;
  linux_platform::RealClock clock;
  SerialDriver driver{opener, waiter, clock};
  ASSERT_TRUE(driver.SerialOpen(1)) << driver.OpenError();
  const auto has = [](const std::vector<Event>& log, const Event& e) {
    return std::find(log.begin(), log.end(), e) != log.end();
  };
  ASSERT_TRUE(server.WaitFor([&](auto& log) { return has(log, {Event::kCommand, 5, 11}); }));
  const std::size_t before = server.Wire().size();
  driver.CtsWait = false;
  for (unsigned char c : std::string("ATZ\r\xff")) driver.SerialSendByte(c);
  ASSERT_TRUE(server.WaitFor([&](auto& log) { return has(log, {Event::kData, 0xff, 0}); }));
  EXPECT_EQ(server.Wire().substr(before), "ATZ\r\xff\xff");
  server.SendData("OK\r\n");
  server.NotifyModemState(0x80 | 0x10);
  ASSERT_TRUE(Eventually([&] { return driver.ReceiveCount.load() == 4 && driver.SerialCarrier(); }));
  EXPECT_EQ(Drain(driver), "OK\r\n");
  driver.SerialClose();
  EXPECT_TRUE(server.WaitForClose());
}

// A port nothing listens on: the socket of a listener that was closed.
int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  ::close(fd);
  return ntohs(a.sin_port);
}

TEST(RemoteLineOpen, FailuresSayWhichServerAndWhy) {
  std::string why;
  EXPECT_EQ(linux_platform::OpenRfc2217TcpLine("127.0.0.1", ClosedPort(), &why), nullptr);
  EXPECT_NE(why.find("rfc2217://127.0.0.1:"), std::string::npos) << why;
  EXPECT_NE(why.find("Connection refused"), std::string::npos) << why;

  why.clear();
  EXPECT_EQ(linux_platform::OpenRfc2217TcpLine("no-such-host.invalid", 2001, &why), nullptr);
  // (Refused or unanswered, as the resolver has it.)
  EXPECT_NE(why.find("look"), std::string::npos) << why;
  EXPECT_NE(why.find(" up no-such-host.invalid"), std::string::npos) << why;
}

// A server whose queue is full drops the connection's SYNs: the connect gives up at its limit.
TEST(RemoteLineOpen, AServerThatNeverAcceptsIsGivenUpOnAtTheLimit) {
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  std::vector<int> queued;  // never accepted
  for (int i = 0; i < 4; ++i) {
    queued.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    ::connect(queued.back(), reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::string why;
  const auto start = std::chrono::steady_clock::now();
  const int fd = linux_platform::ConnectTcp("127.0.0.1", ntohs(a.sin_port),
                                            std::chrono::milliseconds(300), &why);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(fd, -1);
  EXPECT_NE(why.find("no answer from 127.0.0.1 port"), std::string::npos) << why;
  EXPECT_GE(took, std::chrono::milliseconds(290));
  EXPECT_LT(took, std::chrono::milliseconds(1000));
  for (int q : queued) ::close(q);
  ::close(listener);
}

}  // namespace
}  // namespace tw::test
