// Which saver runs, its restarts, random mode, and one animation step per main-loop pass.
#pragma once

#include "switch/core/switch_state.h"

namespace tw {

void SaverStart(Switch& s);
void SaverPass(Switch& s, int& saverObjectIndex);
void NextSaver(Switch& s);

}  // namespace tw
