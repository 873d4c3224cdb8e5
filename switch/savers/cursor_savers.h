// The two savers that draw nothing: the area stays blank and only the cursor moves, in the
// shape start-up chose. Default parks it at the top left of the area on every pass; Random
// Cursor puts it somewhere new on every pass.
#pragma once

#include "switch/savers/saver_animation.h"

namespace tw {

class DefaultSaver : public SaverAnimation {
 public:
  void Restart(SaverContext s) override;
  void Step(SaverContext s, int objectIndex) override;
  bool Still() const override { return true; }
};

class RandomCursorSaver : public SaverAnimation {
 public:
  void Restart(SaverContext s) override;
  void Step(SaverContext s, int objectIndex) override;
};

}  // namespace tw
