// The relay's outgoing queue: whatever mix of appends and partial writes, what is left is what
// a plain string with its front erased would hold, also across the move-down of the bytes
// left, and places in Back() stay the ones appends see.
#include "tools/twline/byte_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tw::twline {
namespace {

std::string Waiting(const ByteQueue& q) { return std::string(q.data(), q.size()); }

TEST(ByteQueue, DropsItsFrontAsAStringWouldWhateverTheWritesTake) {
  const struct {
    const char* name;
    std::size_t append;  // bytes appended before each write
    std::size_t write;   // bytes each write takes
    int rounds;
  } cases[] = {
      {"writes take all", 1000, 1000, 20},
      {"writes take one byte less than came", 5000, 4999, 40},
      {"writes take a little of much", 9000, 700, 30},
      {"writes take more than waits", 300, 1000, 50},
      {"single bytes", 7, 1, 2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteQueue q;
    std::string model;
    char next = 0;
    for (int r = 0; r < c.rounds; ++r) {
      std::string block;
      for (std::size_t i = 0; i < c.append; ++i) block += next++;
      q.append(block);
      model += block;
      q.Drop(c.write);
      model.erase(0, std::min(c.write, model.size()));
      ASSERT_EQ(q.size(), model.size()) << "round " << r;
      ASSERT_EQ(Waiting(q), model) << "round " << r;
      ASSERT_EQ(q.empty(), model.empty());
      // What was gone is never more than the front of Back().
      ASSERT_EQ(q.Back().size(), q.Gone() + q.size());
    }
  }
}

TEST(ByteQueue, APlaceInBackIsWhereTheNextAppendGoes) {
  ByteQueue q(std::string(6000, 'a'));
  q.Drop(5000);  // 1000 left, the gone kept in front
  std::string& back = q.Back();
  const std::size_t at = back.size();
  back += "bc";
  EXPECT_EQ(back.substr(at), "bc");
  EXPECT_EQ(Waiting(q), std::string(1000, 'a') + "bc");
  q.Drop(1002);
  EXPECT_TRUE(q.empty());
  EXPECT_EQ(q.Back().size(), 0u);  // all gone: nothing kept
}

}  // namespace
}  // namespace tw::twline
