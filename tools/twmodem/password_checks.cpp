/*
 * Hashes passwords on a worker thread and hands verdicts back to the poll loop. Offer queues a
 * job, Work pops it, hashes it and files the verdict under the job's ticket, and the eventfd turns
 * readable until Take collects. One mutex guards both queues, the running count and the stop flag.
 */
#include "tools/twmodem/password_checks.h"

#include <crypt.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "tools/twmodem/ssh_users.h"

namespace tw::twmodem {

PasswordChecks::~PasswordChecks() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  more_.notify_all();
  if (worker_.joinable()) worker_.join();
  // Jobs still queued at stop are never hashed; the join above means nothing else touches them
  // now.
  for (Job& j : jobs_) explicit_bzero(j.password.data(), j.password.size());
  if (wake_ >= 0) close(wake_);
}

bool PasswordChecks::Start(std::string* why) {
  wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_ < 0) {
    *why = std::string("no descriptor for password checks: ") + std::strerror(errno);
    return false;
  }
  // The thread takes no signals: they are the poll loop's (its signalfd).
  sigset_t all, before;
  sigfillset(&all);
  // A new thread inherits its creator's mask, so signals are blocked before it starts and restored
  // after.
  pthread_sigmask(SIG_SETMASK, &all, &before);
  worker_ = std::thread([this] { Work(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return true;
}

bool PasswordChecks::Full() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return jobs_.size() + running_ >= kBound;
}

bool PasswordChecks::Offer(std::uint64_t ticket, std::string password, std::string hash) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A popped job still counts: three queued and one running make 4, so a fifth is refused.
    if (jobs_.size() + running_ >= kBound) return false;
    jobs_.push_back({ticket, std::move(password), std::move(hash)});
  }
  more_.notify_one();
  return true;
}

std::vector<PasswordChecks::Done> PasswordChecks::Take() {
  std::uint64_t count;
  // Drained before the swap: a result filed in between leaves the descriptor readable, at worst
  // for an empty Take.
  while (read(wake_, &count, sizeof count) < 0 && errno == EINTR) {}
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<Done> out;
  out.swap(done_);
  return out;
}

void PasswordChecks::Work() {
  // crypt_rn's scratch, some 32 KiB: this thread's own.
  auto work = std::make_unique<crypt_data>();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    more_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
    if (stop_) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    ++running_;
    // Unlocked while hashing, so Offer, Full and Take need not wait for it.
    lock.unlock();
    const bool match = PasswordMatches(job.password, job.hash, work.get());
    explicit_bzero(job.password.data(), job.password.size());
    lock.lock();
    --running_;
    done_.push_back({job.ticket, match});
    const std::uint64_t one = 1;
    while (write(wake_, &one, sizeof one) < 0 && errno == EINTR) {}
  }
}

}  // namespace tw::twmodem
