// The PC speaker: a square-wave tone at a frequency, or silence.
#pragma once

namespace tw {

class Speaker {
 public:
  virtual ~Speaker() = default;
  virtual void Sound(unsigned hz) = 0;  // 18 Hz or less cannot be made: silence
  virtual void NoSound() = 0;
  // False where no sound can reach anyone (no speaker device, no sound card): a program
  // that signals with a tone then needs another way to be noticed. May open the device to
  // find out.
  virtual bool Audible() { return true; }
};

inline constexpr unsigned kLowestAudibleHz = 19;

}  // namespace tw
