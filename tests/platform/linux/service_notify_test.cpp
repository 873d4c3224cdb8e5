// The notify socket as systemd reads it: datagrams to a path or an abstract name, the
// keep-alive only for the process WATCHDOG_PID names (or none named), the limit set again
// by a process's first keep-alive, the hand-over's barrier, and nothing at all without
// NOTIFY_SOCKET.
#include "platform/linux/service_notify.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>


#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tw::linux_platform {
namespace {

// A manager's socket of the test's own, bound to a path or (name starting '@') an abstract
// name. A reading manager reads on a thread of its own, as systemd would, closing the
// descriptors sent along (which ends a barrier); one that does not read leaves all queued.
class Manager {
 public:
  explicit Manager(const std::string& name, bool reading = true) : name_(name) {
    fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::string bytes = name;
    if (bytes[0] == '@') bytes[0] = '\0';
    else unlink(name.c_str());
    std::memcpy(a.sun_path, bytes.data(), bytes.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + bytes.size() +
                                               (name[0] == '@' ? 0 : 1));
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&a), length), 0);
    if (reading) reader_ = std::thread([this] { while (!stop_) ReadFor(20); });
  }
  ~Manager() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    close(fd_);
    if (name_[0] != '@') unlink(name_.c_str());
  }
  // What came so far, a message an element, each message's lines joined by '|'.
  std::vector<std::string> Take() {
    if (!reader_.joinable())
      while (ReadFor(0)) {}
    std::lock_guard<std::mutex> hold(mutex_);
    return std::exchange(got_, {});
  }

 private:
  bool ReadFor(int ms) {
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char data[512];
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 4)];
    iovec io{data, sizeof data};
    msghdr msg{};
    msg.msg_iov = &io;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    const ssize_t n = recvmsg(fd_, &msg, MSG_CMSG_CLOEXEC);
    std::string text(data, static_cast<std::size_t>(n > 0 ? n : 0));
    for (char& ch : text)
      if (ch == '\n') ch = '|';
    {
      std::lock_guard<std::mutex> hold(mutex_);
      got_.push_back(text);
    }
    for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
      if (c->cmsg_type == SCM_RIGHTS) {
        int passed;
        std::memcpy(&passed, CMSG_DATA(c), sizeof passed);
        close(passed);
      }
    return true;
  }

  std::string name_;
  int fd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
  std::mutex mutex_;
  std::vector<std::string> got_;
};

void SetEnv(const char* name, const std::string& value) {
  if (value == "-") unsetenv(name);
  else setenv(name, value.c_str(), 1);
}

TEST(SystemdNotifier, MessagesReachThePathOrTheAbstractName) {
  const std::string path = testing::TempDir() + "tw-notify-" + std::to_string(getpid());
  for (const std::string& name : {path, "@tw-notify-" + std::to_string(getpid())}) {
    SCOPED_TRACE(name);
    Manager manager(name);
    SetEnv("NOTIFY_SOCKET", name);
    SetEnv("WATCHDOG_USEC", "3000000");
    SetEnv("WATCHDOG_PID", "-");
    SystemdNotifier notifier;
    ASSERT_TRUE(notifier.Listening());
    EXPECT_EQ(notifier.WatchdogLimitMs(), 3000);
    notifier.Status("in a call at 57600 bps\nREADY=1 \x01");  // CP437: no line of its own
    notifier.Ready();
    notifier.Alive();
    notifier.Alive();
    notifier.HandingOver();
    EXPECT_EQ(manager.Take(),
              (std::vector<std::string>{"STATUS=in a call at 57600 bps◙READY=1 ☺", "READY=1",
                                        "WATCHDOG=1|WATCHDOG_USEC=3000000", "WATCHDOG=1",
                                        "WATCHDOG_USEC=0", "BARRIER=1"}));
  }
  unsetenv("NOTIFY_SOCKET");
  unsetenv("WATCHDOG_USEC");
}

TEST(SystemdNotifier, TheKeepAliveIsWantedOfTheProcessWatchdogPidNames) {
  const std::string self = std::to_string(getpid());
  const struct {
    const char* usec;
    std::string pid;
    long long limitMs;
  } cases[] = {
      {"3000000", "-", 3000},         // no PID named: ours
      {"3000000", self, 3000},
      {"3000000", "1", 0},            // the parent's, say: not ours to send
      {"3000000", "", 0},
      {"-", "-", 0},
      {"0", "-", 0},
      {"soon", "-", 0},
  };
  Manager manager(testing::TempDir() + "tw-notify-pid-" + self);
  SetEnv("NOTIFY_SOCKET", testing::TempDir() + "tw-notify-pid-" + self);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.usec) + " / " + c.pid);
    SetEnv("WATCHDOG_USEC", c.usec);
    SetEnv("WATCHDOG_PID", c.pid);
    SystemdNotifier notifier;
    EXPECT_EQ(notifier.WatchdogLimitMs(), c.limitMs);
    notifier.Alive();
    notifier.HandingOver();  // with a limit, back once the manager has read it all
    EXPECT_EQ(manager.Take().empty(), c.limitMs == 0);
  }
  for (const char* name : {"NOTIFY_SOCKET", "WATCHDOG_USEC", "WATCHDOG_PID"}) unsetenv(name);
}

TEST(SystemdNotifier, WithoutANotifySocketNothingIsOpenedOrSent) {
  for (const char* socketName : {"-", "", "relative/name", "vsock:2:1234"}) {
    SCOPED_TRACE(socketName);
    SetEnv("NOTIFY_SOCKET", socketName);
    SetEnv("WATCHDOG_USEC", "3000000");
    SystemdNotifier notifier;
    EXPECT_FALSE(notifier.Listening());
    EXPECT_EQ(notifier.WatchdogLimitMs(), 0);
    EXPECT_FALSE(notifier.Send("READY=1"));
    EXPECT_FALSE(notifier.Barrier(0));
  }
  unsetenv("NOTIFY_SOCKET");
  unsetenv("WATCHDOG_USEC");
}

// The barrier returns once the manager has read what came before it, and gives up after its
// time when the manager reads nothing.
TEST(SystemdNotifier, TheBarrierWaitsForTheManagerToRead) {
  const std::string path = testing::TempDir() + "tw-notify-barrier-" + std::to_string(getpid());
  for (const bool reading : {false, true}) {
    SCOPED_TRACE(reading);
    Manager manager(path, reading);
    SetEnv("NOTIFY_SOCKET", path);
    SystemdNotifier notifier;
    EXPECT_EQ(notifier.Barrier(reading ? 5000 : 100), reading);
  }
  unsetenv("NOTIFY_SOCKET");
}

}  // namespace
}  // namespace tw::linux_platform
