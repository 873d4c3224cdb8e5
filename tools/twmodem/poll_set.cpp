/*
 * Gathers descriptors and deadlines for a single poll call, then hands each ready descriptor's
 * state to its handler.
 */
#include "tools/twmodem/poll_set.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <climits>

namespace tw::twmodem {

void PollSet::Add(int fd, bool wantRead, bool wantWrite, Handler handler) {
  if (fd < 0) return;
  const auto events = static_cast<short>((wantRead ? POLLIN : 0) | (wantWrite ? POLLOUT : 0));
  entries_.push_back({fd, events, std::move(handler)});
}

void PollSet::Until(std::optional<Time> deadline) {
  if (!deadline) return;
  // Rounding up keeps poll from waking just before the deadline: 0.4 ms left waits 1 ms, not 0. A
  // deadline already past is clamped to 0.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - before_);
  const int ms = static_cast<int>(std::clamp<long long>(left.count(), 0, INT_MAX));
  timeout_ = timeout_ < 0 ? ms : std::min(timeout_, ms);
}

bool PollSet::WaitAndDispatch() {
  std::vector<pollfd> fds;
  fds.reserve(entries_.size());
  for (const Entry& e : entries_) fds.push_back({e.fd, e.events, 0});
  // An interrupted wait counts as a round with nothing ready: every revents is still 0, so no
  // handler runs.
  if (poll(fds.data(), fds.size(), timeout_) < 0 && errno != EINTR) return false;
  const Time now = ModemClock::now();
  for (std::size_t k = 0; k < fds.size(); ++k) {
    const short ev = fds[k].revents;
    if (ev == 0) continue;
    entries_[k].handler({(ev & (POLLIN | POLLHUP | POLLERR)) != 0, (ev & POLLOUT) != 0, now});
  }
  return true;
}

}  // namespace tw::twmodem
