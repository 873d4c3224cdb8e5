// SIGINT, SIGTERM and SIGHUP end the program through its end-of-program chain. The handler
// only records the signal and wakes the waiter; the next wait point throws SignalExit, so the
// chain runs on the program's own flow, never inside the handler.
#pragma once

namespace tw::linux_platform {

void InstallExitSignals(int wakeFd);
// Throws SignalExit when a signal has arrived.
void CheckExitSignal();
// After the chain has run: ends the process by the same signal, as the shell expects.
[[noreturn]] void DieBySignal(int signal);

}  // namespace tw::linux_platform
