// The terminal's keyboard: bytes read from standard input and decoded to PC keys by
// KeyDecoder, with a wake-up descriptor polled beside it (a signal or another thread writes
// it to end a wait). A lone Esc is told from the start of a key's sequence by time: when no
// byte follows within kEscTimeoutMs, it is the Esc key.
#pragma once

#include <cstdint>

#include "platform/key_decoder.h"

namespace tw::linux_platform {

// Long enough for the rest of a key's sequence to arrive; short enough that the Esc key
// does not feel slow.
inline constexpr int kEscTimeoutMs = 25;

class TerminalInput {
 public:
  // Looks whether standard input is a terminal and keeps its modes for Restore. wakeFd
  // (when not negative) is polled beside the keyboard.
  void Start(int wakeFd);
  // Keys as they are typed, unechoed, with no waiting: the set-up when no presenter runs.
  void MakeRaw();
  // Gives standard input back the modes Start found.
  void Restore();

  bool HasKeyboard() const { return hasKeyboard_; }

  // Polls the keyboard and wakeFd up to timeoutMs (negative: until input); true when
  // either had something. Feeds what the keyboard sent to the decoder.
  bool Read(int timeoutMs);

  bool HasKey() const { return keys_.HasKey(); }
  std::uint8_t TakeKey() { return keys_.TakeKey(); }

 private:
  KeyDecoder keys_;
  bool hasKeyboard_ = false;
  long long escSinceMs_ = 0;
  int wakeFd_ = -1;
};

}  // namespace tw::linux_platform
