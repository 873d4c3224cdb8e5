// The skipped answerback wait: with standard input a pipe that holds a byte, a wait that
// goes through to the C library sees it at once, and a skipped one sees nothing.
#include "setup/answerback_wait.h"

#include <gtest/gtest.h>
#include <sys/select.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace tw::setup {
namespace {

class InputWithAByte {
 public:
  InputWithAByte() {
    EXPECT_EQ(pipe(ends_), 0);
    EXPECT_EQ(write(ends_[1], "x", 1), 1);
    saved_ = dup(STDIN_FILENO);
    dup2(ends_[0], STDIN_FILENO);
  }
  ~InputWithAByte() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
    close(ends_[0]);
    close(ends_[1]);
  }

 private:
  int ends_[2] = {-1, -1};
  int saved_ = -1;
};

// Whether a wait of `micros` on standard input saw its byte.
bool SawInput(long micros) {
  fd_set read;
  FD_ZERO(&read);
  FD_SET(STDIN_FILENO, &read);
  timeval timeout{0, micros};
  return select(STDIN_FILENO + 1, &read, nullptr, nullptr, &timeout) == 1 &&
         FD_ISSET(STDIN_FILENO, &read);
}

struct Case {
  const char* what;
  bool silent;                // the start-up wait heard no answer
  std::vector<long> waits;    // the toolkit's waits on input, in order, in microseconds
  std::vector<bool> saw;      // what each saw
};

class AnswerbackWait : public ::testing::TestWithParam<Case> {};

TEST_P(AnswerbackWait, SkipsOnlyTheFirstTimedWaitAndOnlyWhenItIsTheAnswerbacks) {
  InputWithAByte input;
  const Case& c = GetParam();
  std::vector<bool> saw;
  {
    SkipSilentAnswerbackWait skip(c.silent);
    for (long micros : c.waits) saw.push_back(SawInput(micros));
  }
  EXPECT_EQ(saw, c.saw) << c.what;
  EXPECT_TRUE(SawInput(150000)) << c.what << ": after the start, every wait is the library's";
}

INSTANTIATE_TEST_SUITE_P(
    Starts, AnswerbackWait,
    ::testing::Values(
        Case{"a silent terminal: the answerback wait, then the device attributes'", true,
             {150000, 600000, 150000}, {false, true, true}},
        Case{"a look without waiting does not count", true, {0, 150000}, {true, false}},
        Case{"another wait first: nothing is skipped", true, {600000, 150000}, {true, true}},
        Case{"a terminal that answers: nothing is skipped", false, {150000}, {true}}));

}  // namespace
}  // namespace tw::setup
