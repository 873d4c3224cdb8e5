// One round of the poll loop: each descriptor with what it waits for and what to do once it
// is ready, and the timeout, the nearest of the deadlines given (none: wait for a
// descriptor). Handlers run in the order their descriptors were added.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "tools/twmodem/hayes_names.h"

namespace tw::twmodem {

class PollSet {
 public:
  struct Ready {
    bool readable = false;  // data, the far end's end or an error: a read tells which
    bool writable = false;
    Time now{};             // when poll returned
  };
  using Handler = std::function<void(const Ready&)>;

  // before: the time the round started, which the deadlines count from.
  explicit PollSet(Time before) : before_(before) {}
  Time Before() const { return before_; }

  // Nothing is added for fd < 0.
  void Add(int fd, bool wantRead, bool wantWrite, Handler handler);
  void Until(std::optional<Time> deadline);

  // Waits, then runs the handlers of the ready descriptors. False when poll failed, with
  // errno set; nothing is run then.
  bool WaitAndDispatch();

 private:
  Time before_;
  int timeout_ = -1;
  struct Entry {
    int fd;
    short events;
    Handler handler;
  };
  std::vector<Entry> entries_;
};

}  // namespace tw::twmodem
