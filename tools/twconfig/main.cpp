// twconfig: writes a default TARNWICK.CFG, or shows what one holds, field by field.
//
//   twconfig --default [FILE]   write the default record (FILE defaults to TARNWICK.CFG)
//   twconfig [FILE]             show every field of the record in FILE
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "config/config_record.h"
#include "config/switch_config.h"
#include "platform/cp437.h"
#include "platform/exit.h"

namespace {

void Show(const tw::TConfigRecord& r) {
  auto word = [](const char* name, unsigned w) { std::printf("%-18s %u\n", name, w); };
  auto text = [](const char* name, const std::string& t) {
    std::printf("%-18s \"%s\"\n", name, tw::Cp437ToUtf8(t).c_str());
  };
  word("ComPort", r.ComPort);
  word("BaudRate", r.BaudRate);
  word("Parity", r.Parity);
  word("DataBits", r.DataBits);
  word("StopBits", r.StopBits);
  text("InitString", r.InitString);
  text("AnswerString", r.AnswerString);
  text("OffHookString", r.OffHookString);
  text("HangUpString", r.HangUpString);
  word("HardwareFlow", r.HardwareFlow);
  text("ExitCodeModifier", r.ExitCodeModifier);
  text("PleaseWaitText", r.PleaseWaitText);
  text("RingHighTone", r.RingHighTone);
  text("RingLowTone", r.RingLowTone);
  text("RingLength", r.RingLength);
  text("CarrierWait", r.CarrierWait);
  text("RingDelay", r.RingDelay);
  text("HangUpRings", r.HangUpRings);
  word("MuteOnStart", r.MuteOnStart);
  word("SaverIndex", r.SaverIndex);
  text("SaverDelay", r.SaverDelay);
  text("InfoDelay", r.InfoDelay);
  word("ShowClock", r.ShowClock);
  word("DailyShutdown", r.DailyShutdown);
  text("ShutdownHour", r.ShutdownHour);
  text("ShutdownMinute", r.ShutdownMinute);
  for (int i = 0; i < tw::kEventCount; ++i) {
    const auto& e = r.Events[static_cast<std::size_t>(i)];
    std::printf("Event %-2d           days \"%s\" at \"%s\":\"%s\"\n", i + 1,
                tw::Cp437ToUtf8(e.Days).c_str(), tw::Cp437ToUtf8(e.Hour).c_str(),
                tw::Cp437ToUtf8(e.Minute).c_str());
  }
  word("OffHookFor", r.OffHookFor);
}

}  // namespace

int main(int argc, char** argv) {
  const bool makeDefault = argc > 1 && std::strcmp(argv[1], "--default") == 0;
  const int fileArg = makeDefault ? 2 : 1;
  if (argc > fileArg + 1 || (argc > 1 && !makeDefault && argv[1][0] == '-')) {
    std::fprintf(stderr, "usage: twconfig [--default] [FILE]\n");
    return 2;
  }
  const std::filesystem::path path = argc > fileArg ? argv[fileArg] : tw::kConfigFileName;
  const std::string dir = path.has_parent_path() ? path.parent_path().string() : ".";
  const tw::Files files(dir);
  try {
    if (path.filename() != tw::kConfigFileName) {
      std::fprintf(stderr, "twconfig: the file must be named %s\n", tw::kConfigFileName);
      return 2;
    }
    if (makeDefault) {
      if (!tw::WriteConfigRecord(files, tw::DefaultConfig())) {
        std::fprintf(stderr, "twconfig: cannot create %s\n", path.c_str());
        return 1;
      }
      return 0;
    }
    tw::TConfigRecord r;
    if (!tw::ReadConfigRecord(files, r)) {
      std::fprintf(stderr, "twconfig: cannot open %s\n", path.c_str());
      return 1;
    }
    Show(r);
  } catch (const tw::RuntimeError& e) {
    std::fprintf(stderr, "twconfig: %s: %s\n", path.c_str(), tw::RuntimeErrorText(e).c_str());
    return e.number;
  }
  return 0;
}
