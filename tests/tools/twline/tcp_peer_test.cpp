// Who holds the far end of a loopback connection, found through the kernel's socket tables
// and the processes' descriptors: real sockets on 127.0.0.1 and ::1, the far end held by this
// process or by a child of it, and rules that name a process or a user.
#include "tools/twline/tcp_peer.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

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

// A connection on the loopback of the family: near is connected, far accepted (or still in
// the queue when accept is false).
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

TEST(TcpPeer, TheFarEndCountsOnlyWhenTheRuleHoldsIt) {
  struct Case {
    const char* what;
    int family;
    bool accepted;      // the far end taken from the queue (else its listener answers)
    bool farInChild;    // the far end (and listener) held by a child, closed here
    bool ruleIsChild;   // the rule names the child; else an unrelated process (init)
    bool kept;
  };
  const Case cases[] = {
      {"IPv4, held by the command's child", AF_INET, true, true, true, true},
      {"IPv6, held by the command's child", AF_INET6, true, true, true, true},
      {"IPv4, still queued at the command's listener", AF_INET, false, true, true, true},
      {"IPv4, held by a process the command did not start", AF_INET, true, true, false, false},
      {"IPv6, held by a process the command did not start", AF_INET6, true, true, false, false},
      {"IPv4, queued at another's listener", AF_INET, false, true, false, false},
  };
  for (const Case& c : cases) {
    Pair p;
    ASSERT_TRUE(Connect(c.family, &p, c.accepted)) << c.what << ": " << std::strerror(errno);
    const pid_t child = Holder();
    ASSERT_GT(child, 0);
    close(p.listener);  // the child has them now
    p.listener = -1;
    if (p.far >= 0) close(p.far);
    p.far = -1;
    std::string who;
    const PeerRule rule{c.ruleIsChild ? child : 1, 0};
    EXPECT_EQ(FarEndKeepsRule(p.near, rule, &who), c.kept) << c.what << ": " << who;
    if (!c.kept) EXPECT_NE(who.find(c.family == AF_INET ? "127.0.0.1:" : "[::1]:"), std::string::npos) << who;
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
  }
}

TEST(TcpPeer, WithoutACommandTheFarEndMustBeOfTheUserOrRoot) {
  Pair p;
  ASSERT_TRUE(Connect(AF_INET, &p));
  std::string who;
  // This process's own sockets are of its uid: kept for that uid (or when it is root).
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
    if (!c.loopback) EXPECT_NE(why.find(c.host), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace tw::twline
