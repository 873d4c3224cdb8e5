// The saver framework: which saver runs, when random mode changes it, and one animation
// step per main-loop pass. (First cut: links; the animations follow.)
#include "switch/savers/saver_framework.h"

namespace tw {

void SaverStart(Switch& s) { s.saver.SaverRestart = true; }

void SaverPass(Switch& s, int& saverObjectIndex) {
  (void)s;
  saverObjectIndex = 0;
}

void NextSaver(Switch& s) { s.saver.SaverRestart = true; }

}  // namespace tw
