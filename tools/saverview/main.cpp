// saverview: runs one screen saver on the real terminal, as the switch's main loop would,
// without a modem or a configuration file. Any key ends it.
//
//   saverview [NUMBER [DELAY]]   saver 1..12 (12 is random mode), DELAY seconds (10..59) for
//                                random mode; --help and --version answer without a screen
//
// A pass is the saver's step followed by the loop's rest, as in the switch; only the status
// line and the key line are left blank here.
#include <charconv>
#include <cstdio>
#include <ctime>
#include <string_view>

#include "config/switch_config.h"
#include "formats/config_record.h"
#include "platform/help_version.h"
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

// A whole number from low to high, or false.
bool Argument(const char* text, int low, int high, int& out) {
  const std::string_view t = text;
  int n = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), n);
  if (t.empty() || ec != std::errc() || end != t.data() + t.size() || n < low || n > high)
    return false;
  out = n;
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tw;
  if (const auto code = AnswerOptions(HelpOrVersionAsked(argc, argv), kAnswers)) return *code;
  SwitchConfig cfg = ConvertSwitchConfig(DefaultConfig());
  if (argc > 3 || (argc > 1 && !Argument(argv[1], 1, 12, cfg.saverNumber)) ||
      (argc > 2 && !Argument(argv[2], 10, 59, cfg.saverDelay))) {
    return *AnswerOptions(OptionOutcome::Error, kAnswers, "NUMBER is 1..12 and DELAY 10..59");
  }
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
