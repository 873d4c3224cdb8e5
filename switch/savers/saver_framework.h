// Which saver runs, its restarts, random mode, and one animation step per main-loop pass.
#pragma once

#include "switch/savers/saver_context.h"

namespace tw {

// Nobody sees a saver without a terminal: there the framework runs as with the Default saver
// whatever the configuration says (the configuration itself is left as it is).
void SaverStart(SaverContext s);
void SaverPass(SaverContext s, int& saverObjectIndex);
void NextSaver(SaverContext s);
// Whether the saver has work for the next pass (it moves, or a restart is due): the loop
// then rests only its floor.
bool SaverMoving(SaverContext s);

}  // namespace tw
