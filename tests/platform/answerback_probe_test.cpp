// The start-up wait that asks the terminal for its answerback, on a pseudo-terminal whose
// far end plays the terminal.
#include "platform/linux/answerback_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace tw::linux_platform {
namespace {

constexpr unsigned kWaitMs = 300;

class PseudoTerminal {
 public:
  PseudoTerminal() { EXPECT_EQ(openpty(&far_, &near_, nullptr, nullptr, nullptr), 0); }
  ~PseudoTerminal() {
    close(far_);
    close(near_);
  }
  int Near() const { return near_; }  // the program's side
  int Far() const { return far_; }    // the terminal's side

  // What the program wrote, as far as it has come within ms.
  std::string Shown(int ms = 100) const {
    std::string text;
    char buf[256];
    for (pollfd p{far_, POLLIN, 0}; poll(&p, 1, ms) > 0;) {
      const ssize_t n = read(far_, buf, sizeof buf);
      if (n <= 0) break;
      text.append(buf, static_cast<std::size_t>(n));
    }
    return text;
  }
  // Whether the program would read anything now.
  bool InputWaiting() const {
    pollfd p{near_, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  }

 private:
  int far_ = -1;
  int near_ = -1;
};

// The terminal's part: what it does once the program has asked, if anything.
enum class Terminal { Silent, Answers, TypistKeys };

struct Case {
  Terminal terminal;
  bool answered;
};

class AnswerbackProbe : public ::testing::TestWithParam<Case> {};

TEST_P(AnswerbackProbe, HearsWhatComesAndLeavesTheTerminalAsFound) {
  PseudoTerminal pty;
  termios before{};
  ASSERT_EQ(tcgetattr(pty.Near(), &before), 0);
  std::thread terminal([&pty] {
    const std::string asked = pty.Shown(kWaitMs);
    switch (GetParam().terminal) {
      case Terminal::Silent:
        break;
      case Terminal::Answers:
        if (asked.find('\x05') != std::string::npos) {
          EXPECT_EQ(write(pty.Far(), "PuTTY", 5), 5);
        }
        break;
      case Terminal::TypistKeys:
        EXPECT_EQ(write(pty.Far(), "x\r", 2), 2);
        break;
    }
  });
  const bool answered = WaitAskingForAnswerback(pty.Near(), pty.Near(), kWaitMs * 2);
  terminal.join();
  EXPECT_EQ(answered, GetParam().answered);
  termios after{};
  ASSERT_EQ(tcgetattr(pty.Near(), &after), 0);
  EXPECT_EQ(after.c_lflag, before.c_lflag);  // line mode and echo as found
  EXPECT_FALSE(pty.InputWaiting());          // what came in the wait is gone
  EXPECT_EQ(pty.Shown(0), "");               // and nothing was echoed
}

INSTANTIATE_TEST_SUITE_P(Terminals, AnswerbackProbe,
                         ::testing::Values(Case{Terminal::Silent, false},
                                           Case{Terminal::Answers, true},
                                           Case{Terminal::TypistKeys, true}));

// ENQ goes out first, wiped at once for the terminals that show it as a glyph; the wait
// lasts its time however quiet the terminal is.
TEST(AnswerbackProbeWait, AsksOnceAndWaitsItsTime) {
  PseudoTerminal pty;
  std::string asked;
  std::thread terminal([&] { asked = pty.Shown(kWaitMs * 2); });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WaitAskingForAnswerback(pty.Near(), pty.Near(), kWaitMs));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kWaitMs));
  terminal.join();
  EXPECT_EQ(asked, "\x05\r \b");
}

// Where the input is no terminal nothing can be asked: the wait is all, and it knows nothing.
TEST(AnswerbackProbeWait, OnAPipeOnlyWaits) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  EXPECT_TRUE(WaitAskingForAnswerback(pipeEnds[0], pipeEnds[1], 50));
  pollfd p{pipeEnds[0], POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0);  // nothing was written to it
  close(pipeEnds[0]);
  close(pipeEnds[1]);
}

}  // namespace
}  // namespace tw::linux_platform
