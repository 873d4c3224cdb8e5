// What a tty's input looks like with the driver marking what is not plain data (termios
// PARMRK, with IGNBRK and BRKINT off and ISTRIP off): a break arrives as FF 00 00, a byte
// with a parity or framing error (when the format checks parity, INPCK) as FF 00 and the
// byte, and a data FF as FF FF. The decoder takes the marks out again, so the data is what
// the line carried and each break is known where it fell. A mark may be cut between reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tw::linux_platform {

class TtyMarkDecoder {
 public:
  // Appends the data in bytes to data. Each break found adds to breaks the place in data
  // where it fell (the size data had then). A byte with an error marked becomes NUL, as an
  // unmarked tty gives it.
  void Decode(const std::uint8_t* bytes, std::size_t n, std::string& data,
              std::vector<std::size_t>& breaks);

 private:
  enum class State : std::uint8_t { kData, kMark, kMarkNul };
  State state_ = State::kData;
};

}  // namespace tw::linux_platform
