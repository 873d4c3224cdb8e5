// Watches a serial tty's DCD and CTS without looking at them over and over: a thread sleeps
// in TIOCMIWAIT, which the driver ends when one of them changes, and tells its owner. Where
// the driver lacks TIOCMIWAIT the thread looks every 100 ms instead, for that line alone. A
// line without modem-control lines (a pseudo-terminal) has nothing to watch, and no thread
// is started for it. Stop wakes the thread with a signal of its own (TIOCMIWAIT sleeps until
// a line moves or a signal comes) and joins it.
#pragma once

#include <atomic>
#include <functional>
#include <thread>

namespace tw::linux_platform {

class CarrierWatch {
 public:
  CarrierWatch() = default;
  ~CarrierWatch() { Stop(); }
  CarrierWatch(const CarrierWatch&) = delete;
  CarrierWatch& operator=(const CarrierWatch&) = delete;

  // Watches fd until Stop; onChange runs on the watcher's thread after each change, and once
  // when the tty hangs up. Nothing is started for a tty without modem-control lines.
  void Start(int fd, std::function<void()> onChange);
  void Stop();

 private:
  void Run(int fd, const std::function<void()>& onChange);
  void LookEvery100Ms(int fd, const std::function<void()>& onChange);

  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> done_{false};
  int wakeFd_ = -1;
};

}  // namespace tw::linux_platform
