// What the real-line tests share: a driver on the real clock, opening whatever line the test
// gives it, and a waiter that only counts the wake-ups.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/linux/real_clock.h"
#include "switch/serial/serial_driver.h"

namespace tw::test {

class CountingWaiter : public InputWaiter {
 public:
  void WaitForInput(unsigned, std::optional<WallMinute>) override {}
  void NotifyLineInput() override { ++notes; }
  bool ScreenSeen() const override { return true; }
  std::atomic<int> notes{0};
};

class FunctionOpener : public LineOpener {
 public:
  explicit FunctionOpener(std::function<std::unique_ptr<LineBackend>(std::string*)> open)
      : open_(std::move(open)) {}
  std::unique_ptr<LineBackend> Open(int, LineOpenFailure* why) override {
    return open_(why ? &why->reason : nullptr);
  }

 private:
  std::function<std::unique_ptr<LineBackend>(std::string*)> open_;
};

// Polls until pred holds or two seconds pass.
inline bool Eventually(const std::function<bool()>& pred) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

inline std::string Drain(SerialDriver& d) {
  std::string out;
  while (d.SerialDataReady()) out += static_cast<char>(d.SerialReadByte());
  return out;
}

}  // namespace tw::test
