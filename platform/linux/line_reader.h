// The receive "interrupt" of a real line: a thread that waits in poll on the line's file
// descriptor and hands whatever arrives to its owner, chunk by chunk. A second descriptor
// (an eventfd) wakes it, so Stop returns promptly however quiet the line is. The exit
// signals are blocked in this thread, so they reach the program's own flow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

namespace tw::linux_platform {

class LineReader {
 public:
  using Chunk = std::function<void(const std::uint8_t* bytes, std::size_t n)>;
  // Why reading ended: the errno of the read (or poll) that failed, or 0 for end of file or
  // a hang-up with nothing left to read. The line's backend puts it in its own words.
  using End = std::function<void(int error)>;

  LineReader() = default;
  ~LineReader() { Stop(); }
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // Reads fd (non-blocking) until Stop; onEnd runs once, on the reader thread, when the line
  // reports end of file, a hang-up or a read error (after every byte that came before it),
  // and the reader then stops reading. False when no thread could be had.
  bool Start(int fd, Chunk onChunk, End onEnd);

  // Wakes the thread and joins it. Safe when never started, and twice.
  void Stop();

 private:
  void Run(int fd, const Chunk& onChunk, const End& onEnd);

  int wakeFd_ = -1;
  std::thread thread_;
};

}  // namespace tw::linux_platform
