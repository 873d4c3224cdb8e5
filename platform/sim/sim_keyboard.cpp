#include "platform/sim/sim_keyboard.h"

#include <algorithm>

namespace tw::sim {

bool SimKeyboard::KeyPressed() {
  clock_.Advance(clock_.readQuantum);
  return !keys_.empty() && keys_.front().at <= clock_.Elapsed();
}

std::uint8_t SimKeyboard::ReadKey() {
  if (keys_.empty()) throw SimStall("the program waits for a key that never comes");
  if (keys_.front().at > clock_.Elapsed()) clock_.Advance(keys_.front().at - clock_.Elapsed());
  const std::uint8_t b = keys_.front().byte;
  keys_.pop_front();
  return b;
}

void SimKeyboard::Press(SimClock::Micros at, std::uint8_t ch) {
  // Keys stay in the order they were pressed; one pressed "earlier" than the last waits after it.
  if (!keys_.empty()) at = std::max(at, keys_.back().at);
  keys_.push_back({at, ch});
}

void SimKeyboard::PressExtended(SimClock::Micros at, std::uint8_t scan) {
  Press(at, 0);
  Press(at, scan);
}

void SimKeyboard::Type(SimClock::Micros at, const std::string& text) {
  for (unsigned char c : text) Press(at, c);
}

}  // namespace tw::sim
