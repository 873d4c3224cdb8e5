// The inbox between the line's reader thread and the relay: breaks from the line are bounded
// as bytes are. A reader putting bytes and breaks into an inbox nobody empties is held back
// at the limit, however many breaks it has; a run of breaks is one; nothing is lost or
// reordered on the way.
#include "tools/twline/line_inbox.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace tw::twline {
namespace {

using namespace std::chrono_literals;

// What is waiting, as the program will get it: each break as its four bytes.
std::size_t Units(const std::string& bytes, const std::vector<std::size_t>& breaks) {
  return bytes.size() + 4 * breaks.size();
}

TEST(LineInbox, BreaksCountAgainstTheLimitAndHoldTheReaderBack) {
  struct Case {
    const char* what;
    std::string block;  // put before each break
  };
  const Case cases[] = {
      {"a byte and a break, over and over", "x"},
      {"a break between blocks of bytes", "abcdefgh"},
  };
  constexpr std::size_t kLimit = 40;
  constexpr int kPairs = 1000;
  for (const Case& c : cases) {
    LineInbox inbox(kLimit);
    std::atomic<int> done{0};
    std::thread reader([&] {
      for (int i = 0; i < kPairs; ++i, ++done) {
        inbox.Put(reinterpret_cast<const std::uint8_t*>(c.block.data()), c.block.size());
        inbox.PutBreak();
      }
    });
    // Nobody takes for a while: the reader must stop at the limit, not run to the end.
    for (auto until = std::chrono::steady_clock::now() + 500ms;
         done < kPairs && std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_LT(done.load(), kPairs) << c.what;
    std::string all;
    std::vector<std::size_t> breaks;
    for (auto until = std::chrono::steady_clock::now() + 10s;
         breaks.size() < kPairs && std::chrono::steady_clock::now() < until;) {
      pollfd p{inbox.WakeFd(), POLLIN, 0};
      poll(&p, 1, 100);
      std::string got;
      std::vector<std::size_t> at;
      inbox.TakeAll(got, &at);
      // At most the limit, and one put past it (a block, or a break).
      EXPECT_LE(Units(got, at), kLimit + std::max<std::size_t>(c.block.size(), 4)) << c.what;
      for (const std::size_t b : at) breaks.push_back(all.size() + b);
      all += got;
    }
    reader.join();
    ASSERT_EQ(breaks.size(), static_cast<std::size_t>(kPairs)) << c.what;
    ASSERT_EQ(all.size(), kPairs * c.block.size()) << c.what;
    for (int i = 0; i < kPairs; ++i) {
      EXPECT_EQ(breaks[i], (i + 1) * c.block.size()) << c.what << ": break " << i;
      EXPECT_EQ(all.substr(i * c.block.size(), c.block.size()), c.block) << c.what;
    }
  }
}

TEST(LineInbox, ARunOfBreaksIsOneBreak) {
  LineInbox inbox(40);
  const std::uint8_t a = 'a', b = 'b';
  // Far more breaks than the limit could hold, with nobody taking: none of them waits.
  for (int i = 0; i < 100000; ++i) inbox.PutBreak();
  inbox.Put(&a, 1);
  inbox.PutBreak();
  inbox.PutBreak();
  inbox.Put(&b, 1);
  std::string got;
  std::vector<std::size_t> at;
  inbox.TakeAll(got, &at);
  EXPECT_EQ(got, "ab");
  EXPECT_EQ(at, (std::vector<std::size_t>{0, 1}));
  // A break after the inbox was emptied is a break of its own.
  inbox.PutBreak();
  got.clear();
  at.clear();
  inbox.TakeAll(got, &at);
  EXPECT_EQ(at, (std::vector<std::size_t>{0}));
}

}  // namespace
}  // namespace tw::twline
