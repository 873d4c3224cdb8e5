#include "platform/linux/tty_marks.h"

namespace tw::linux_platform {

namespace {
constexpr std::uint8_t kMark = 0xFF;
}

void TtyMarkDecoder::Decode(const std::uint8_t* bytes, std::size_t n, std::string& data,
                            std::vector<std::size_t>& breaks) {
  data.reserve(data.size() + n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t b = bytes[i];
    switch (state_) {
      case State::kData:
        if (b == kMark) state_ = State::kMark;
        else data += static_cast<char>(b);
        break;
      case State::kMark:
        if (b == 0) {
          state_ = State::kMarkNul;
          break;
        }
        // FF FF is a data FF. The driver marks nothing else, but an FF before any other
        // byte is kept as data too rather than lost.
        data += static_cast<char>(kMark);
        if (b != kMark) data += static_cast<char>(b);
        state_ = State::kData;
        break;
      case State::kMarkNul:
        if (b == 0) breaks.push_back(data.size());
        else data += '\0';  // the byte the line garbled, as a tty without marking reads it
        state_ = State::kData;
        break;
    }
  }
}

}  // namespace tw::linux_platform
