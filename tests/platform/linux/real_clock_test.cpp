// When the real clock lets the presenter send a frame: during the waits of a polling loop
// and the pauses of a frame or longer, never during a shorter pause, which sits inside a
// drawing step (Pong's 1 ms between the ball and its paddles).
#include "platform/linux/real_clock.h"

#include <gtest/gtest.h>

#include <functional>

namespace tw::linux_platform {
namespace {

TEST(RealClock, OffersAFrameDuringNapsAndDelaysOfAFrameButNotDuringShorterPauses) {
  RealClock clock;
  int offers = 0;
  clock.beforeRest = [&] { ++offers; };
  const struct {
    const char* name;
    std::function<void()> wait;
    bool offered;
  } cases[] = {
      {"1 ms pause inside a drawing step", [&] { clock.Delay(1); }, false},
      {"a modem byte's 10 ms", [&] { clock.Delay(10); }, false},
      {"a frame's length", [&] { clock.Delay(16); }, true},
      {"a saver's 40 ms pause", [&] { clock.Delay(40); }, true},
      {"a nap of a polling wait", [&] { clock.Nap(); }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    offers = 0;
    c.wait();
    EXPECT_EQ(offers > 0, c.offered);
  }
}

}  // namespace
}  // namespace tw::linux_platform
