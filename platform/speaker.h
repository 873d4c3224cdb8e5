// The PC speaker: a square-wave tone at a frequency, or silence.
#pragma once

namespace tw {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Sound(unsigned hz) = 0;  // 18 Hz or less cannot be made: silence
  virtual void NoSound() = 0;
};

inline constexpr unsigned kLowestAudibleHz = 19;

}  // namespace tw
