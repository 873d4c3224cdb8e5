/*
 * Wraps read so that callers switch on a kind instead of decoding errno.
 */
#include "tools/twmodem/read_some.h"

#include <unistd.h>

#include <cerrno>

namespace tw::twmodem {

ReadResult ReadSome(int fd, std::span<char> buffer) {
  for (;;) {
    const ssize_t n = read(fd, buffer.data(), buffer.size());
    // The view points into the caller's buffer, so it holds only until that buffer is reused. An
    // empty buffer would read 0 and pass for the end.
    if (n > 0) {
      return {ReadResult::Kind::Data,
              std::string_view(buffer.data(), static_cast<std::size_t>(n)), 0};
    }
    if (n == 0) return {ReadResult::Kind::Ended, {}, 0};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return {ReadResult::Kind::Nothing, {}, 0};
    return {ReadResult::Kind::Broken, {}, errno};
  }
}

}  // namespace tw::twmodem
