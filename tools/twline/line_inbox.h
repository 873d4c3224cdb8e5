// Bytes from the line on their way to the pseudo-terminal. The line's reader thread puts
// them in; the relay's loop takes them out, woken by an eventfd that is written only when
// the inbox stops being empty. A full inbox holds the reader thread back until there is
// room, so a program that does not read slows the line down (the socket's or the tty's own
// buffers fill, and the far end waits) instead of losing bytes. Close lets a held-back
// reader go and drops what comes after.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace tw::twline {

class LineInbox {
 public:
  explicit LineInbox(std::size_t limit = 64 * 1024);
  ~LineInbox();
  LineInbox(const LineInbox&) = delete;
  LineInbox& operator=(const LineInbox&) = delete;

  // For poll: readable while bytes are waiting. -1 when no eventfd could be had.
  int WakeFd() const { return wakeFd_; }

  // From the reader thread: a block, whole (the inbox may run over its limit by one block).
  void Put(const std::uint8_t* bytes, std::size_t n);

  // Everything waiting, appended to into; clears the wake-up.
  void TakeAll(std::string& into);

  void Close();

 private:
  const std::size_t limit_;
  int wakeFd_ = -1;
  std::mutex mutex_;
  std::condition_variable room_;
  std::string bytes_;
  bool closed_ = false;
};

}  // namespace tw::twline
