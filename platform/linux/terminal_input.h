// The terminal's keyboard: bytes read from standard input and decoded to PC keys by
// KeyDecoder, with a wake-up descriptor polled beside it (a signal or another thread writes
// it to end a wait). A lone Esc is told from the start of a key's sequence by time: when no
// byte follows within kEscTimeoutMs, it is the Esc key.
#pragma once

#include <cstdint>

#include "platform/key_decoder.h"
#include "platform/linux/wall_watch.h"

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

  // A watch of the wall clock polled beside the keyboard too (none: nullptr).
  void WatchWall(WallWatch* watch) { wall_ = watch; }

  // Polls the keyboard, wakeFd and the wall watch up to timeoutMs (negative: until input);
  // true when one had something (the wall watch: when its rest should end). Feeds what the keyboard sent to the decoder.
  bool Read(int timeoutMs);

  bool HasKey() const { return keys_.HasKey(); }
  std::uint8_t TakeKey() { return keys_.TakeKey(); }

 private:
  KeyDecoder keys_;
  bool hasKeyboard_ = false;
  long long escSinceMs_ = 0;
  int wakeFd_ = -1;
  WallWatch* wall_ = nullptr;
};

}  // namespace tw::linux_platform
