// How a line backend keeps its failure: the first one found is the one told, and its reason
// is in place before the failure shows, so whoever sees Failed() can ask why. The reader
// thread and the switch's own thread both find failures.
#pragma once

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

namespace tw::linux_platform {

class LineFailure {
 public:
  bool Failed() const { return failed_.load(); }
  std::string Reason() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reason_;
  }
  void Set(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (failed_.load()) return;
    reason_ = why;
    failed_.store(true);
  }

  // "the tty failed (Input/output error)"
  static std::string WithError(const char* what, int error) {
    return std::string(what) + " (" + std::strerror(error) + ")";
  }

 private:
  std::atomic<bool> failed_{false};
  mutable std::mutex mutex_;  // reason_, and failed_'s one change
  std::string reason_;
};

}  // namespace tw::linux_platform
