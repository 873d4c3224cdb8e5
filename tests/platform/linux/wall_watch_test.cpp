// The wall watch's timer: a minute of the local wall clock already come ends a rest at once,
// one still to come does not, with minute 1440 carried into the next day.
#include "platform/linux/wall_watch.h"

#include <poll.h>

#include <gtest/gtest.h>

#include <ctime>

namespace tw::linux_platform {
namespace {

WallMinute DayOf(std::time_t t, int minuteOfDay) {
  std::tm local{};
  localtime_r(&t, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, minuteOfDay};
}

bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) == 1;
}

TEST(WallWatch, AMinuteComeEndsTheRestAtOnceAndOneToComeDoesNot) {
  const std::time_t now = std::time(nullptr);
  const struct {
    const char* name;
    WallMinute minute;
    bool come;
  } cases[] = {
      {"today's first minute", DayOf(now, 0), true},
      {"yesterday's midnight at its end: today's start", DayOf(now - 86400, 1440), true},
      {"today's end: the next midnight", DayOf(now, 1440), false},
      {"tomorrow's last minute", DayOf(now + 86400, 1439), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WallWatch watch;
    ASSERT_GE(watch.Fd(), 0);
    watch.Arm(c.minute);
    // Come: readable well within the generous wait; to come: not within a short one.
    EXPECT_EQ(Readable(watch.Fd(), c.come ? 5000 : 50), c.come);
    if (c.come) {
      EXPECT_TRUE(watch.Take());
      // Taken: quiet again until it is armed anew.
      EXPECT_FALSE(Readable(watch.Fd(), 20));
    }
  }
}

TEST(WallWatch, DisarmedItStaysQuiet) {
  WallWatch watch;
  watch.Arm(DayOf(std::time(nullptr), 0));
  watch.Arm(std::nullopt);
  EXPECT_FALSE(Readable(watch.Fd(), 50));
}

}  // namespace
}  // namespace tw::linux_platform
