// Telling a process from a later one that got the same PID: the kernel's start time of a
// process (clock ticks after boot) stays the same for its whole life and differs for the
// next process given that PID.
#pragma once

namespace tw::linux_platform {

// Field 22 of /proc/PID/stat; 0 when it cannot be read.
long ProcessStartTicks(long pid);

// Whether the PID names a live process (one of another user's counts too).
bool ProcessAlive(long pid);

// Alive, and when startTicks is known, still the same process that had that start time.
bool SameProcessAlive(long pid, long startTicks);

}  // namespace tw::linux_platform
