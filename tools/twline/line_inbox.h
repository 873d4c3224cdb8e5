// Bytes from the line on their way to the pseudo-terminal. The line's reader thread puts
// them in; the relay's loop takes them out, woken by an eventfd that is written only when
// the inbox stops being empty. A full inbox holds the reader thread back until there is
// room, so a program that does not read slows the line down (the socket's or the tty's own
// buffers fill, and the far end waits) instead of losing bytes. Close lets a held-back
// reader go and drops what comes after. A break on the line waits among the bytes, in its
// place; it counts against the limit as the bytes it becomes for the program, and holds the
// reader back as bytes do, and a run of breaks with no byte between them is one break, so
// a caller sending nothing but breaks fills the inbox no faster than one sending bytes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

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

  // From the reader thread: a break on the line, after the bytes put before it (and one
  // with the break before it, when no byte came between).
  void PutBreak();

  // Everything waiting, appended to into; clears the wake-up. With breaks, each break
  // waiting adds where in into it fell; without, breaks are dropped.
  void TakeAll(std::string& into, std::vector<std::size_t>* breaks = nullptr);

  void Close();

 private:
  bool Empty() const { return bytes_.empty() && breaks_.empty(); }
  // What is waiting, against the limit: a break as its FF 07 FF 03 on the way out.
  std::size_t Used() const { return bytes_.size() + breaks_.size() * kBreakSize; }
  static constexpr std::size_t kBreakSize = 4;
  void Wake();

  const std::size_t limit_;
  int wakeFd_ = -1;
  std::mutex mutex_;
  std::condition_variable room_;
  std::string bytes_;
  std::vector<std::size_t> breaks_;  // places in bytes_
  bool closed_ = false;
};

}  // namespace tw::twline
