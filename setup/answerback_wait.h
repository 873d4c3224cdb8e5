// FINAL CUT 0.8.0 asks every terminal for its answerback (ENQ) when it starts and waits
// 150 ms for a reply that most terminals never send; its own switch to leave detection out is
// set back inside the library. twsetup asks the terminal itself during its start-up wait,
// where the time costs nothing, and when no answer came there, the toolkit's one wait for it
// is let go at once. A terminal that answers is left to the toolkit as it is: its reply comes
// at once, so the wait costs nothing there either.
#pragma once

namespace tw::setup {

// While it lives, the toolkit's first timed wait on standard input returns at once with
// nothing read, provided that wait is the answerback's: 150 ms on standard input alone.
// Any other wait first, and nothing is skipped.
class SkipSilentAnswerbackWait {
 public:
  explicit SkipSilentAnswerbackWait(bool terminalIsSilent);
  ~SkipSilentAnswerbackWait();
  SkipSilentAnswerbackWait(const SkipSilentAnswerbackWait&) = delete;
  SkipSilentAnswerbackWait& operator=(const SkipSilentAnswerbackWait&) = delete;
};

}  // namespace tw::setup
