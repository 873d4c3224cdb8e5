// Until the full loop lands: wait for Alt-X, then close the port and return to the quit.
#include "switch/core/main_loop.h"

#include "platform/keyboard.h"

namespace tw {

void ResumeCheck(Switch&) {}
void NewDay(Switch&) {}

void MainLoop(Switch& s) {
  while (!s.QuitRequested) {
    s.now = s.p.clock.Now();
    while (s.p.keyboard.KeyPressed()) {
      if (s.p.keyboard.ReadKey() == 0 && s.p.keyboard.ReadKey() == kScanAltX) {
        s.serial.SerialClose();
        s.QuitRequested = true;
      }
    }
    if (!s.QuitRequested) s.p.waiter.WaitForInput(kPassFloorMs);
  }
}

}  // namespace tw
