// One read from a non-blocking descriptor (a socket, a pseudo-terminal, a pipe), told as
// what the caller acts on: bytes, nothing for now, the far end's end, or a broken
// connection. A read a signal cuts short is tried again.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tw::twmodem {

struct ReadResult {
  enum class Kind : std::uint8_t { Data, Nothing, Ended, Broken };
  Kind kind = Kind::Nothing;
  std::string_view data;  // Data: what came, in the buffer given
  int error = 0;          // Broken: errno
};

ReadResult ReadSome(int fd, std::span<char> buffer);

}  // namespace tw::twmodem
