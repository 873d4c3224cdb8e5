// tarnwick: the call switch. Everything comes from TARNWICK.CFG in the current directory; the
// few options (switch_options.h) are off unless given, and words without a '-' are ignored.
#include <string>
#include <vector>

#include "platform/linux/linux_platform.h"
#include "platform/safe_file.h"
#include "switch/core/exit_codes.h"
#include "switch/core/startup.h"
#include "switch/switch_options.h"

int main(int argc, char** argv) {
  const tw::ParsedSwitchArgs args =
      tw::ParseSwitchArgs(std::vector<std::string>(argv + 1, argv + argc));
  const tw::ProgramAnswers answers{"tarnwick", tw::SwitchUsage(), tw::kBadOptionExitCode, false};
  if (const auto code = tw::AnswerOptions(args.action, answers, args.error)) return *code;
  tw::safe_file::SetProgramDescription("the switch");
  tw::linux_platform::LinuxPlatform machine;
  auto platform = machine.Platform();
  tw::Switch sw(platform);
  sw.options = args.options;
  machine.Start();
  return tw::linux_platform::RunProgram(machine, [&] { tw::SwitchMain(sw); });
}
