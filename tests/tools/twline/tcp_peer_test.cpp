// Who holds the far end of a loopback connection, found through the kernel's socket tables
// and the processes' descriptors: real sockets on 127.0.0.1 and ::1, the far end held by a
// child of this process, and rules that name a process or a user.
#include "tools/twline/tcp_peer.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace tw::twline {
namespace {

struct Pair {
  int listener = -1, near = -1, far = -1;
  ~Pair() {
    for (int fd : {listener, near, far})
      if (fd >= 0) close(fd);
  }
};

// A connection on the loopback of the family: near is connected, far accepted (or left in
// the listener's queue when accept is false).
bool Connect(int family, Pair* p, bool accept = true) {
  sockaddr_storage address{};
  socklen_t size = 0;
  if (family == AF_INET) {
    auto& in = reinterpret_cast<sockaddr_in&>(address);
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    size = sizeof in;
  } else {
    auto& in6 = reinterpret_cast<sockaddr_in6&>(address);
    in6.sin6_family = AF_INET6;
    in6.sin6_addr = in6addr_loopback;
    size = sizeof in6;
  }
  p->listener = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (p->listener < 0 || bind(p->listener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
      listen(p->listener, 4) != 0 ||
      getsockname(p->listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return false;
  }
  p->near = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (p->near < 0 || connect(p->near, reinterpret_cast<sockaddr*>(&address), size) != 0)
    return false;
  if (accept) p->far = accept4(p->listener, nullptr, nullptr, SOCK_CLOEXEC);
  return !accept || p->far >= 0;
}

// A child that only holds what it inherited, until it is killed.
pid_t Holder() {
  const pid_t pid = fork();
  if (pid == 0) {
    pause();
    _exit(0);
  }
  return pid;
}

TEST(TcpPeer, TheFarEndCountsOnlyWhenTheRulesProcessHoldsIt) {
  struct Case {
    const char* what;
    int family;
    bool accepted;    // the far end taken from the queue (else its listener answers for it)
    bool ruleIsChild; // the rule names the child that holds the far end; else another process
    bool kept;
  };
  const Case cases[] = {
      {"IPv4, held by the command", AF_INET, true, true, true},
      {"IPv6, held by the command", AF_INET6, true, true, true},
      {"IPv4, queued at the command's listener", AF_INET, false, true, true},
      {"IPv4, held by a process the command did not start", AF_INET, true, false, false},
      {"IPv6, held by a process the command did not start", AF_INET6, true, false, false},
      {"IPv4, queued at another's listener", AF_INET, false, false, false},
  };
  for (const Case& c : cases) {
    Pair p;
    ASSERT_TRUE(Connect(c.family, &p, c.accepted)) << c.what << ": " << std::strerror(errno);
    const pid_t child = Holder();
    ASSERT_GT(child, 0);
    // The child has the far end and the listener now; this process keeps only the near end.
    close(p.listener);
    p.listener = -1;
    if (p.far >= 0) close(p.far);
    p.far = -1;
    // Another process, started after: it holds only the near end, as a stranger would.
    const pid_t other = Holder();
    ASSERT_GT(other, 0);
    std::string who;
    const PeerRule rule{c.ruleIsChild ? child : other, 0};
    EXPECT_EQ(FarEndKeepsRule(p.near, rule, &who), c.kept) << c.what << ": " << who;
    if (!c.kept) {
      EXPECT_NE(who.find(c.family == AF_INET ? "127.0.0.1:" : "[::1]:"), std::string::npos) << who;
    }
    for (const pid_t pid : {child, other}) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }
}

TEST(TcpPeer, WithoutACommandTheFarEndMustBeOfTheUserOrRoot) {
  Pair p;
  ASSERT_TRUE(Connect(AF_INET, &p));
  std::string who;
  EXPECT_TRUE(FarEndKeepsRule(p.near, {-1, geteuid()}, &who)) << who;
  if (geteuid() != 0) {
    EXPECT_FALSE(FarEndKeepsRule(p.near, {-1, geteuid() + 1}, &who));
  } else {
    EXPECT_TRUE(FarEndKeepsRule(p.near, {-1, 1500}, &who)) << "root's sockets count for anyone";
  }
}

TEST(TcpPeer, OnlyLoopbackAddressesAreTaken) {
  struct Case {
    const char* host;
    bool loopback;
  };
  const Case cases[] = {
      {"127.0.0.1", true}, {"127.3.2.1", true}, {"::1", true}, {"localhost", true},
      {"192.0.2.1", false}, {"2001:db8::1", false}, {"0.0.0.0", false},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(LoopbackOnly(c.host, &why), c.loopback) << c.host << ": " << why;
    if (!c.loopback) {
      EXPECT_NE(why.find(c.host), std::string::npos) << why;
    }
  }
}

}  // namespace
}  // namespace tw::twline
