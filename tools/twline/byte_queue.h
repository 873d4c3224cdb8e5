// Bytes on their way out to a descriptor that takes them a part at a time. What was written
// leaves the front without the rest being moved: the front is an offset into the string, and
// the bytes behind it are moved down only once they are no more than those already gone, so
// a byte is moved at most once on average however the writes split (erasing the front of a
// string after each partial write moves all the rest every time).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tw::twline {

class ByteQueue {
 public:
  ByteQueue() = default;
  explicit ByteQueue(std::string bytes) : buf_(std::move(bytes)) {}

  const char* data() const { return buf_.data() + front_; }
  std::size_t size() const { return buf_.size() - front_; }
  bool empty() const { return buf_.size() == front_; }

  void append(std::string_view bytes) { buf_.append(bytes); }
  ByteQueue& operator+=(std::string_view bytes) {
    buf_.append(bytes);
    return *this;
  }
  void clear() {
    buf_.clear();
    front_ = 0;
  }

  // The first n bytes (at most size()) are gone.
  void Drop(std::size_t n) {
    front_ += n < size() ? n : size();
    if (front_ == buf_.size()) {
      clear();
    } else if (front_ >= kMoveDownAt && front_ >= size()) {
      buf_.erase(0, front_);
      front_ = 0;
    }
  }

  // The string the bytes waiting end, for what appends to a string; its first Gone() bytes
  // are no longer waiting, so a place in it is a place in Back(), not in data().
  std::string& Back() { return buf_; }
  std::size_t Gone() const { return front_; }

 private:
  // Below this the bytes gone stay in front: moving a few is not worth a pass.
  static constexpr std::size_t kMoveDownAt = 4096;
  std::string buf_;
  std::size_t front_ = 0;
};

}  // namespace tw::twline
