// The switch from its first step to the main loop, the end-of-program handler and the quit.
#pragma once

#include <string>

#include "switch/switch_state.h"

namespace tw {

// The whole run of the switch; ends only by throwing ProgramExit or RuntimeError (or
// SignalExit on the real machine). The caller runs the exit chain afterwards.
void SwitchMain(Switch& s);

void WaitDiskMotor(Clock& clock);
void InitSwitch(Switch& s);
void RestoreOnExit(Switch& s);

// What every exit path does last: close the port, end with the code.
[[noreturn]] void EndSwitch(Switch& s, int exitCode);

// The project's version as the switch names itself: major and minor ("1.6").
std::string ShortVersion();

// Waits until the clock's second is (now + n) mod 60: between n - 1 and n seconds.
void PauseSeconds(Switch& s, int n);

}  // namespace tw
