/*
 * Carries a caught signal from its handler to the program's own flow: the handler stores the
 * number and writes to a descriptor, CheckExitSignal throws it, and DieBySignal ends the process
 * with it.
 */
#include "platform/linux/signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "platform/exit.h"

namespace tw::linux_platform {

namespace {

std::atomic<int> gSignal{0};
int gWakeFd = -1;

void OnSignal(int sig) {
  gSignal.store(sig);
  if (gWakeFd >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(gWakeFd, &one, sizeof one);
  }
}

}  // namespace

void InstallExitSignals(int wakeFd) {
  // Set before the handlers go in, so the first signal already finds its descriptor.
  gWakeFd = wakeFd;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(sig, &sa, nullptr);
  // A caller hanging up must not kill us through a broken socket.
  ::signal(SIGPIPE, SIG_IGN);
}

[[gnu::hot]] void CheckExitSignal() {
  // The number is not cleared, so later calls throw again.
  if (const int sig = gSignal.load()) throw SignalExit{sig};
}

void DieBySignal(int sig) {
  ::signal(sig, SIG_DFL);
  ::raise(sig);
  // Reached only if raise returns, as with a blocked signal; SIGTERM (15) then exits with 143.
  std::_Exit(128 + sig);
}

}  // namespace tw::linux_platform
