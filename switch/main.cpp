// tarnwick: the call switch. Everything comes from TARNWICK.CFG in the current directory; the
// few options (switch_options.h) are off unless given, and words without a '-' are ignored.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/linux/linux_platform.h"
#include "switch/core/exit_codes.h"
#include "switch/core/startup.h"
#include "switch/switch_options.h"
#include "tarnwick_version.h"

int main(int argc, char** argv) {
  const tw::ParsedSwitchArgs args =
      tw::ParseSwitchArgs(std::vector<std::string>(argv + 1, argv + argc));
  switch (args.action) {
    case tw::ParsedSwitchArgs::Action::Help:
      std::fputs(tw::SwitchUsage(), stdout);
      return 0;
    case tw::ParsedSwitchArgs::Action::Version:
      std::printf("tarnwick %s\n", tw::kTarnwickVersion);
      return 0;
    case tw::ParsedSwitchArgs::Action::Error:
      std::fprintf(stderr, "tarnwick: %s\n", args.error.c_str());
      return tw::kBadOptionExitCode;
    case tw::ParsedSwitchArgs::Action::Run:
      break;
  }
  tw::linux_platform::LinuxPlatform machine;
  auto platform = machine.Platform();
  tw::Switch sw(platform);
  sw.options = args.options;
  machine.Start();
  return tw::linux_platform::RunProgram(machine, [&] { tw::SwitchMain(sw); });
}
