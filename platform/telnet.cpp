#include "platform/telnet.h"

#include <cstring>

namespace tw::telnet {

namespace {

char Byte(std::uint8_t b) { return static_cast<char>(b); }

bool IsVerb(std::uint8_t b) { return b >= kWill && b <= kDont; }

}  // namespace

void StreamDecoder::EndSub(StreamEvents& events) {
  // IAC SB followed at once by IAC SE leaves sub_ empty; nothing is reported, and sub_[0] is read
  // only when an option byte exists.
  if (!sub_.empty())
    events.OnSubnegotiation(static_cast<std::uint8_t>(sub_[0]), std::string_view(sub_).substr(1));
}

[[gnu::hot]] void StreamDecoder::Feed(std::string_view bytes, StreamEvents& events) {
  std::size_t runStart = 0;  // start of a run of plain data, handed over in one piece
  auto flush = [&](std::size_t end) {
    if (end > runStart) events.OnData(bytes.substr(runStart, end - runStart));
  };
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (state_ == State::kData) {
      // A run of data goes to the next IAC in one step: most of a call holds none.
      const void* iac = std::memchr(bytes.data() + i, kIac, bytes.size() - i);
      if (!iac) break;
      i = static_cast<std::size_t>(static_cast<const char*>(iac) - bytes.data());
      flush(i);
      state_ = State::kCommand;
      runStart = i + 1;
      continue;
    }
    const auto b = static_cast<std::uint8_t>(bytes[i]);
    switch (state_) {
      case State::kData:
        break;
      case State::kCommand:
        state_ = State::kData;
        if (b == kIac) {
          events.OnData(std::string_view("\xff", 1));
        } else if (IsVerb(b)) {
          verb_ = b;
          state_ = State::kOption;
        } else if (b == kSb) {
          sub_.clear();
          state_ = State::kSub;
        } else if (b == kBrk) {
          events.OnBreak();
        }
        break;
      case State::kOption:
        state_ = State::kData;
        events.OnRequest(verb_, b);
        break;
      case State::kSub:
        if (b == kIac)
          state_ = State::kSubCommand;
        else if (sub_.size() < maxSub_)
          sub_ += static_cast<char>(b);
        break;
      case State::kSubCommand:
        if (b == kIac) {
          if (sub_.size() < maxSub_) sub_ += static_cast<char>(b);
          state_ = State::kSub;
        } else if (b == kSe || broken_ == BrokenSub::kEnds) {
          state_ = State::kData;
          EndSub(events);
        } else if (IsVerb(b)) {
          verb_ = b;
          state_ = State::kOption;
        } else {
          state_ = State::kData;
        }
        break;
    }
    runStart = i + 1;
  }
  if (state_ == State::kData) flush(bytes.size());
}

void AppendEscaped(std::string& wire, std::string_view data) {
  // Runs between IACs go in whole: most data holds none.
  while (!data.empty()) {
    const void* iac = std::memchr(data.data(), kIac, data.size());
    // The run includes the IAC it stops at, so one more appended below completes the pair.
    const std::size_t run =
        iac ? static_cast<std::size_t>(static_cast<const char*>(iac) - data.data()) + 1
            : data.size();
    wire.append(data.substr(0, run));
    if (iac) wire += static_cast<char>(kIac);
    data.remove_prefix(run);
  }
}

std::string Escape(std::string_view data) {
  std::string wire;
  wire.reserve(data.size());
  AppendEscaped(wire, data);
  return wire;
}

std::string Subnegotiation(std::uint8_t option, std::string_view body) {
  std::string wire{Byte(kIac), Byte(kSb)};
  AppendEscaped(wire, std::string_view(reinterpret_cast<const char*>(&option), 1));
  AppendEscaped(wire, body);
  wire += {Byte(kIac), Byte(kSe)};
  return wire;
}

}  // namespace tw::telnet
