// The screen-saver framework's state. The animations keep theirs in one shared area, since
// only the running saver's state is live.
#pragma once

#include <memory>

namespace tw {

class SaverAnimation;  // one per animation, see saver_animation.h

struct SaverState {
  int SaverNumber = 12;
  bool RandomSaverMode = false;
  bool SaverRestart = false;
  int SaverSwitchSecond = 0;
  int SaverDelay = 30;
  int SaverObjectCount = 0;
  std::shared_ptr<SaverAnimation> running;  // the live animation's state, if any
};

}  // namespace tw
