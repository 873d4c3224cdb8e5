// saverview: runs one screen saver on the real terminal, as the switch's main loop would,
// without a modem or a configuration file. Any key ends it.
//
//   saverview [NUMBER [DELAY]]   saver 1..12 (12 is random mode), DELAY seconds for random mode
//
// A pass is the saver's step followed by the loop's rest, as in the switch; only the status
// line and the key line are left blank here.
#include <cstdlib>
#include <ctime>

#include "config/config_record.h"
#include "config/switch_config.h"
#include "platform/linux/linux_platform.h"
#include "switch/core/switch_state.h"
#include "switch/savers/saver_framework.h"

int main(int argc, char** argv) {
  using namespace tw;
  linux_platform::LinuxPlatform machine;
  auto platform = machine.Platform();
  Switch s(platform);
  s.cfg = ConvertSwitchConfig(DefaultConfig());
  if (argc > 1) s.cfg.saverNumber = std::atoi(argv[1]);
  if (argc > 2) s.cfg.saverDelay = std::atoi(argv[2]);
  s.saver.SaverNumber = s.cfg.saverNumber;
  s.saver.SaverDelay = s.cfg.saverDelay;
  s.saver.RandomSaverMode = s.cfg.saverNumber == 12;

  machine.Start();
  return linux_platform::RunProgram(machine, [&] {
    s.con.TextMode();
    CursorHidden(s.con);
    s.random.Seed(static_cast<std::uint64_t>(std::time(nullptr)));
    SaverStart(s);
    int saverObjectIndex = 1;
    while (!s.p.keyboard.KeyPressed()) {
      SaverPass(s, saverObjectIndex);
      if (!s.p.keyboard.KeyPressed()) s.p.waiter.WaitForInput(kPassFloorMs);
    }
    s.p.keyboard.ReadKey();
    s.con.TextMode();
  });
}
