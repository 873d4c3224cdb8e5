// tarnwick: the call switch. Takes no arguments; everything comes from TARNWICK.CFG in the
// current directory.
#include "platform/linux/linux_platform.h"
#include "switch/core/startup.h"

int main() {
  tw::linux_platform::LinuxPlatform machine;
  auto platform = machine.Platform();
  tw::Switch sw(platform);
  machine.Start();
  return tw::linux_platform::RunProgram(machine, [&] { tw::SwitchMain(sw); });
}
