#include "setup/answerback_wait.h"

#include <dlfcn.h>
#include <sys/select.h>
#include <unistd.h>

#include <atomic>

namespace {

// Set while the toolkit starts on a terminal known not to answer ENQ; the first timed wait
// on standard input (a look with no timeout is no wait) clears it, skipped or not.
std::atomic<bool> armed{false};

bool IsAnswerbackWait(int nfds, fd_set* read, fd_set* write, fd_set* except, timeval* timeout) {
  if (nfds != STDIN_FILENO + 1 || !read || write || except || !timeout) return false;
  return FD_ISSET(STDIN_FILENO, read) && timeout->tv_sec == 0 && timeout->tv_usec == 150000;
}

}  // namespace

// The toolkit's waits come through here (it calls select from its shared library, and the
// program's own definition is the one the dynamic linker binds); all but the one skipped go
// on to the C library's.
extern "C" int select(int nfds, fd_set* read, fd_set* write, fd_set* except, timeval* timeout) {
  using Select = int (*)(int, fd_set*, fd_set*, fd_set*, timeval*);
  static const auto next = reinterpret_cast<Select>(dlsym(RTLD_NEXT, "select"));
  const bool timedWaitOnInput = timeout && (timeout->tv_sec || timeout->tv_usec) && read &&
                                nfds > STDIN_FILENO && FD_ISSET(STDIN_FILENO, read);
  if (timedWaitOnInput && armed.load() && armed.exchange(false) &&
      IsAnswerbackWait(nfds, read, write, except, timeout)) {
    FD_ZERO(read);
    return 0;
  }
  return next(nfds, read, write, except, timeout);
}

namespace tw::setup {

SkipSilentAnswerbackWait::SkipSilentAnswerbackWait(bool terminalIsSilent) {
  armed = terminalIsSilent;
}

SkipSilentAnswerbackWait::~SkipSilentAnswerbackWait() { armed = false; }

}  // namespace tw::setup
