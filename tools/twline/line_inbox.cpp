/*
 * Carries bytes and breaks from the line's reader thread to the relay's loop under one mutex. The
 * producer sleeps while the limit is reached; taking everything or closing wakes it. The eventfd's
 * counter changes under that same mutex, so it cannot drift from what is waiting.
 */
#include "tools/twline/line_inbox.h"

#include <sys/eventfd.h>
#include <unistd.h>

namespace tw::twline {

LineInbox::LineInbox(std::size_t limit)
    : limit_(limit), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

LineInbox::~LineInbox() {
  if (wakeFd_ >= 0) close(wakeFd_);
}

void LineInbox::Put(const std::uint8_t* bytes, std::size_t n) {
  if (n == 0) return;
  std::unique_lock<std::mutex> lock(mutex_);
  room_.wait(lock, [this] { return closed_ || Used() < limit_; });
  if (closed_) return;
  const bool wasEmpty = Empty();
  bytes_.append(reinterpret_cast<const char*>(bytes), n);
  if (wasEmpty) Wake();
}

void LineInbox::PutBreak() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (!breaks_.empty() && breaks_.back() == bytes_.size()) return;  // the same break, longer
  room_.wait(lock, [this] { return closed_ || Used() < limit_; });
  if (closed_) return;
  const bool wasEmpty = Empty();
  // The size is read after the wait, which releases the mutex: if TakeAll emptied the inbox
  // meanwhile, the place is 0.
  breaks_.push_back(bytes_.size());
  if (wasEmpty) Wake();
}

void LineInbox::Wake() {
  const std::uint64_t one = 1;
  [[maybe_unused]] ssize_t written = write(wakeFd_, &one, sizeof one);
}

void LineInbox::TakeAll(std::string& into, std::vector<std::size_t>* breaks) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::uint64_t count = 0;
  [[maybe_unused]] ssize_t n = read(wakeFd_, &count, sizeof count);
  // Places are shifted before into grows: with 10 bytes already there, a break at 3 becomes 13.
  if (breaks)
    for (const std::size_t at : breaks_) breaks->push_back(into.size() + at);
  // Into an empty string the bytes go by a swap, not a copy; the inbox keeps the other's room.
  if (into.empty()) into.swap(bytes_);
  else into += bytes_;
  bytes_.clear();
  breaks_.clear();
  room_.notify_all();
}

void LineInbox::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  closed_ = true;
  bytes_.clear();
  breaks_.clear();
  room_.notify_all();
}

}  // namespace tw::twline
