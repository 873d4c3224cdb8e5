// Scripted keys for tests: each key is released at a virtual time and waits from then on.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>

#include "platform/keyboard.h"
#include "platform/sim/sim_clock.h"

namespace tw::sim {

// Thrown when the program waits for a key that the test never scheduled.
struct SimStall : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class SimKeyboard : public Keyboard {
 public:
  explicit SimKeyboard(SimClock& clock) : clock_(clock) {}

  bool KeyPressed() override;
  std::uint8_t ReadKey() override;

  // Queues an ordinary key, or an extended key (0 then the scan code), at a virtual time.
  void Press(SimClock::Micros at, std::uint8_t ch);
  void PressExtended(SimClock::Micros at, std::uint8_t scan);
  void Type(SimClock::Micros at, const std::string& text);

  // When the earliest queued key is released (or -1).
  SimClock::Micros NextRelease() const { return keys_.empty() ? -1 : keys_.front().at; }

 private:
  struct Key {
    SimClock::Micros at;
    std::uint8_t byte;
  };
  SimClock& clock_;
  std::deque<Key> keys_;
};

}  // namespace tw::sim
