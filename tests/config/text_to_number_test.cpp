/*
 * Pins how number texts are read, odd input included.
 */
#include "config/text_to_number.h"

#include <gtest/gtest.h>

namespace tw {
namespace {

// The result is the low 16 bits as a signed number: 40000 - 65536 = -25536, and 2147483647 gives
// -1. Leading spaces are skipped, but a leading tab or a trailing space gives 0.
TEST(TextToNumber, Table) {
  const struct {
    const char* text;
    int expected;
  } cases[] = {
      {"", 0},          {"  12", 12},           {"+7", 7},
      {"-5", -5},       {"$1F", 31},            {"$", 0},
      {"12a", 0},       {"40000", -25536},      {"70000", 4464},
      {"2147483648", 0}, {"-2147483648", 0},    {"2147483647", -1},
      {"12 ", 0},       {" -$10", -16},         {"$ffff", -1},
      {"+", 0},         {"-", 0},               {"1e3", 0},
      {"0007", 7},      {"\t5", 0},             {"99999999999999999999", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(TextToNumber(c.text), c.expected) << '"' << c.text << '"';
}

}  // namespace
}  // namespace tw
