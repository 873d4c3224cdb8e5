// saverview: runs one screen saver on the real terminal, as the switch's main loop would,
// without a modem or a configuration file. Any key ends it.
//
//   saverview [NUMBER [DELAY]]   saver 1..12 (12 is random mode), DELAY seconds (10..59) for
//                                random mode; --help and --version answer without a screen
//
// A pass is the saver's step followed by the loop's rest, as in the switch; only the status
// line and the key line are left blank here.
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "config/switch_config.h"
#include "formats/config_record.h"
#include "platform/help_version.h"
#include "platform/option_reader.h"
#include "platform/linux/linux_platform.h"
#include "switch/savers/saver_framework.h"

namespace {

const char kUsage[] =
    "Usage: saverview [NUMBER [DELAY]]\n"
    "Runs one of the call switch's screen savers on this terminal until a key is pressed.\n"
    "  NUMBER         the saver, 1..11, or 12 for random mode (default: 12)\n"
    "  DELAY          seconds each saver runs in random mode, 10..59 (default: 30)\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n";

constexpr tw::ProgramAnswers kAnswers{"saverview", kUsage, 2, true};

}  // namespace

int main(int argc, char** argv) {
  using namespace tw;
  const CommandLine line = ReadCommandLine(argc, argv, {}, [](const GivenOption&) { return ""; });
  if (const auto code = AnswerOptions(line.outcome, kAnswers, line.error)) return *code;
  SwitchConfig cfg = ConvertSwitchConfig(DefaultConfig());
  const std::vector<std::string>& words = line.operands;
  const std::optional<long> number =
      words.size() > 0 ? WholeNumber(words[0], 1, 12) : std::optional<long>(cfg.saverNumber);
  const std::optional<long> delay =
      words.size() > 1 ? WholeNumber(words[1], 10, 59) : std::optional<long>(cfg.saverDelay);
  std::string wrong;
  if (words.size() > 2) wrong = "a NUMBER and a DELAY at most, not also \"" + words[2] + "\"";
  else if (!number) wrong = "NUMBER: \"" + words[0] + "\" is not a saver (1 to 12)";
  else if (!delay) wrong = "DELAY: \"" + words[1] + "\" is not a number of seconds (10 to 59)";
  if (!wrong.empty()) return *AnswerOptions(OptionOutcome::Error, kAnswers, wrong);
  cfg.saverNumber = static_cast<int>(*number);
  cfg.saverDelay = static_cast<int>(*delay);
  linux_platform::LinuxPlatform machine;
  const Platform p = machine.Platform();
  SaverState saver;
  saver.SaverNumber = cfg.saverNumber;
  saver.SaverDelay = cfg.saverDelay;
  saver.RandomSaverMode = cfg.saverNumber == 12;
  Random random;

  machine.Start();
  // Whether the screen is seen is known once the machine started.
  const SaverContext s{p.console, p.clock, random, saver, p.waiter.ScreenSeen()};
  return linux_platform::RunProgram(machine, [&] {
    s.con.TextMode();
    CursorHidden(s.con);
    random.Seed(static_cast<std::uint64_t>(std::time(nullptr)));
    SaverStart(s);
    int saverObjectIndex = 1;
    while (!p.keyboard.KeyPressed()) {
      SaverPass(s, saverObjectIndex);
      if (!p.keyboard.KeyPressed()) p.waiter.WaitForInput(kPassFloorMs, std::nullopt);
    }
    p.keyboard.ReadKey();
    s.con.TextMode();
  });
}
