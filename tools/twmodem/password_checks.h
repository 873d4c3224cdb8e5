// Password checks off the poll loop: crypt(3) with a strong hash takes tens of milliseconds
// or more, and a crowd of wrong passwords checked in the loop would hold up every caller and
// line. One thread of its own hashes what it is offered, one at a time; the loop is woken
// through a descriptor when a result is ready. At most kBound checks wait or run at once: an
// attempt beyond them is not taken, and its caller offers it again when one is done, so a
// crowd queues no more work than that.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tw::twmodem {

class PasswordChecks {
 public:
  static constexpr std::size_t kBound = 4;
  struct Done {
    std::uint64_t ticket;
    bool match;
  };

  PasswordChecks() = default;
  ~PasswordChecks();
  PasswordChecks(const PasswordChecks&) = delete;
  PasswordChecks& operator=(const PasswordChecks&) = delete;

  // The wake descriptor and the thread. False with the reason.
  bool Start(std::string* why);
  // Readable while results wait for Take.
  int WakeFd() const { return wake_; }
  bool Full() const;
  // False when kBound checks are already waiting or running: nothing was taken.
  bool Offer(std::uint64_t ticket, std::string password, std::string hash);
  std::vector<Done> Take();

 private:
  void Work();
  struct Job {
    std::uint64_t ticket;
    std::string password, hash;
  };
  mutable std::mutex mutex_;
  std::condition_variable more_;
  std::deque<Job> jobs_;
  std::size_t running_ = 0;
  std::vector<Done> done_;
  bool stop_ = false;
  int wake_ = -1;
  std::thread worker_;
};

}  // namespace tw::twmodem
