// How a line backend tells its owner that the line changed on its own (it failed, a modem
// line moved, the far end lifted its pause): an eventfd that turns readable, so the owner
// sleeps in poll beside its other descriptors instead of asking the line now and then, and a
// call for an owner that sleeps elsewhere. The news says only that something may have
// changed; the owner asks the line what.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <functional>

namespace tw::linux_platform {

class LineNews {
 public:
  LineNews() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~LineNews() {
    if (fd_ >= 0) ::close(fd_);
  }
  LineNews(const LineNews&) = delete;
  LineNews& operator=(const LineNews&) = delete;

  // -1 when no eventfd could be had: the owner then asks the line now and then.
  int Fd() const { return fd_; }

  // Set before the threads that post start.
  void OnPost(std::function<void()> tell) { tell_ = std::move(tell); }

  // From any thread.
  void Post() {
    if (tell_) tell_();
    const std::uint64_t one = 1;
    if (fd_ < 0) return;
    [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
  }

  void Take() {
    std::uint64_t count = 0;
    if (fd_ < 0) return;
    [[maybe_unused]] ssize_t n = ::read(fd_, &count, sizeof count);
  }

 private:
  int fd_;
  std::function<void()> tell_;
};

}  // namespace tw::linux_platform
