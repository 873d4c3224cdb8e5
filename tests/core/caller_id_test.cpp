#include "switch/core/caller_id.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

TEST(CallerId, TheNumberLineAndNothingElse) {
  const struct {
    const char* line;
    const char* number;  // nullptr: not a number report
  } cases[] = {
      {"NMBR = 5551234", "5551234"},
      {"NMBR=203.0.113.5:51234\r", "203.0.113.5:51234"},
      {"  NMBR =  O  ", "O"},  // out of area, as the modem says it
      {"NMBR = ", nullptr},
      {"NMBR 5551234", nullptr},
      {"DATE = 1222", nullptr},
      {"NAME = SMITH", nullptr},
      {"NMBR = 555\x1b[2J", nullptr},  // no control characters into the log
      {"NMBR = 12345678901234567890123456789012345678901", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto got = CallerNumberOf(c.line);
    if (c.number) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, c.number);
    } else {
      EXPECT_FALSE(got.has_value());
    }
  }
}

}  // namespace
}  // namespace tw
