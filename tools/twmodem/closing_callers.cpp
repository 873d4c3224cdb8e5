/*
 * Drains and closes connections whose call is over. Take, the poll callbacks and Sweep all go
 * through Serve, which drops input, sends pending bytes, shuts the write side and then applies the
 * time limits. When Serve returns false, Finish has already closed the descriptor and the entry
 * must be removed. CloseAll bypasses Serve and tries one send per connection.
 */
#include "tools/twmodem/closing_callers.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "tools/twmodem/log.h"
#include "tools/twmodem/read_some.h"
#include "tools/twmodem/sockets.h"

namespace tw::twmodem {

namespace {

// The kernel's queue going down is what tells that he reads (the socket turns writable only
// once much of a large queue is free): it is looked at this often.
constexpr auto kQueueLook = std::chrono::milliseconds(100);

}  // namespace

void ClosingCallers::Take(int fd, std::string pending, std::string logName, Time now,
                          Time tookAt) {
  if (fd < 0) return;
  closing_.push_back({fd, std::move(pending), std::move(logName), now, tookAt});
  // The first round runs at once, so a connection already done or broken never reaches the poll
  // set.
  if (!Serve(closing_.back(), true, now)) closing_.pop_back();
}

void ClosingCallers::AddTo(PollSet& set) {
  for (auto it = closing_.begin(); it != closing_.end(); ++it) {
    // The callback keeps a list iterator, which survives the erasure of other entries; its own
    // entry must stay until the callback has run.
    set.Add(it->fd, true, !it->pending.empty(), [this, it](const PollSet::Ready& ready) {
      if (!Serve(*it, ready.readable, ready.now)) closing_.erase(it);
    });
    set.Until(std::min(it->tookAt + kStall, it->since + kLimit));
    set.Until(set.Before() + kQueueLook);
  }
}

void ClosingCallers::Sweep(Time now) {
  for (auto it = closing_.begin(); it != closing_.end();) {
    it = Serve(*it, false, now) ? std::next(it) : closing_.erase(it);
  }
}

void ClosingCallers::CloseAll() {
  for (Closing& c : closing_) {
    if (!c.pending.empty()) {
      const ssize_t n = send(c.fd, c.pending.data(), c.pending.size(), MSG_NOSIGNAL);
      if (n > 0) c.pending.erase(0, static_cast<std::size_t>(n));
    }
    Finish(c, !c.pending.empty(), "cut off: the modem is ending");
  }
  closing_.clear();
}

bool ClosingCallers::Serve(Closing& c, bool readable, Time now) {
  if (readable) {
    char drop[16 * 1024];
    // Reads are capped at 16 a round, so a caller who keeps typing cannot hold up the others.
    for (int i = 0; i < 16 && !c.peerClosed; ++i) {
      const ReadResult got = ReadSome(c.fd, drop);
      if (got.kind == ReadResult::Kind::Nothing) break;
      if (got.kind == ReadResult::Kind::Broken) {
        Finish(c, false, "broke off while his last bytes went out");
        return false;
      }
      if (got.kind == ReadResult::Kind::Ended) c.peerClosed = true;
    }
  }
  while (!c.pending.empty()) {
    const ssize_t n = send(c.fd, c.pending.data(), c.pending.size(), MSG_NOSIGNAL);
    if (n > 0) {
      c.pending.erase(0, static_cast<std::size_t>(n));
      c.tookAt = now;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      Finish(c, false, "broke off while his last bytes went out");
      return false;
    }
  }
  if (c.pending.empty() && !c.shut) {
    shutdown(c.fd, SHUT_WR);  // the end, after the last byte
    c.shut = true;
  }
  const int queued = UnsentBytes(c.fd);
  // A queue falling from 5000 to 3000 bytes counts as taking; the initial -1 means there is
  // nothing to compare with yet.
  if (c.queued >= 0 && queued < c.queued) c.tookAt = now;
  c.queued = queued;
  const bool allOut = c.shut && queued == 0;
  if (allOut && c.peerClosed) {
    Finish(c, false, nullptr);
    return false;
  }
  // tookAt can predate Take: with nothing pending, a last taking at 10 s and a hang-up at 13 s end
  // the connection in its first round.
  if (now - c.tookAt >= kStall) {
    if (allOut) Finish(c, false, nullptr);  // he has it all, and keeps the line open
    else Finish(c, true, "took nothing for 2 s: cut off");
    return false;
  }
  if (now - c.since >= kLimit) {
    Finish(c, !allOut, allOut ? nullptr : "was not done in 30 s: cut off");
    return false;
  }
  return true;
}

void ClosingCallers::Finish(Closing& c, bool cutOff, const char* why) {
  if (cutOff) {
    const linger reset{1, 0};  // a reset: the connection goes now, not in the kernel's time
    setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  }
  if (why) {
    // queued is still -1 if Serve fails before its first look; cast unclamped, it would wrap to a
    // huge count.
    const std::size_t left = c.pending.size() + static_cast<std::size_t>(std::max(c.queued, 0));
    if (left) Log("%s %s, %zu bytes not sent", c.name.c_str(), why, left);
    else Log("%s %s", c.name.c_str(), why);
  }
  close(c.fd);
  c.fd = -1;
}

}  // namespace tw::twmodem
