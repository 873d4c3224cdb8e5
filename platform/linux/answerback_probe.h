#pragma once

namespace tw::linux_platform {

// Waits ms on the terminal whose input is `in` and output `out`, having asked it once for its
// answerback (ENQ) at the start. True when anything came back in the wait; a key typed in it
// counts too, which errs on the side of "it answers". Nothing typed is echoed during the wait,
// and what came is dropped at its end: those keys belong to no window. Where `in` is no
// terminal it only waits, and answers true (nothing is known).
bool WaitAskingForAnswerback(int in, int out, unsigned ms);

}  // namespace tw::linux_platform
