// A speaker that records what it was told, with virtual timestamps.
#pragma once

#include <vector>

#include "platform/sim/sim_clock.h"
#include "platform/speaker.h"

namespace tw::sim {

struct Tone {
  SimClock::Micros at;
  unsigned hz;  // 0: silence
};

class SimSpeaker : public Speaker {
 public:
  explicit SimSpeaker(SimClock& clock) : clock_(clock) {}
  void Sound(unsigned hz) override { tones.push_back({clock_.Elapsed(), hz < kLowestAudibleHz ? 0 : hz}); }
  void NoSound() override { tones.push_back({clock_.Elapsed(), 0}); }
  bool Audible() override { return audible; }

  std::vector<Tone> tones;
  bool audible = true;  // false: a machine without a speaker device

 private:
  SimClock& clock_;
};

}  // namespace tw::sim
