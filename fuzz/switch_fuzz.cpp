// The whole switch on the simulated machine, with a modem that sends anything between
// its own reports: line noise, XON and XOFF, stray RINGs, bursts that fill the receive ring.
// After the noise the telephone rings twice; the switch must answer one of the rings, keep
// TARNWICK.DAT whole and end on Alt-X. In the second mode the noise is the connect report of
// a data call: the switch must hand the call on with the exit code of a speed of its table
// (or, with --mailer, a mailer's code for what follows the CONNECT line).
// In a third, the line is lost at a moment among the noise and comes back: the rings after
// its return must still be answered.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "formats/config_record.h"
#include "formats/stats_record.h"
#include "platform/exit.h"
#include "platform/sim/sim_modem.h"
#include "platform/sim/sim_platform.h"
#include "switch/core/startup.h"
#include "switch/switch_state.h"

namespace {

namespace fs = std::filesystem;
using tw::sim::Ms;
using tw::sim::Sec;

struct Outcome {
  int exitCode = -1;
  int runtimeError = 0;
};
Outcome out;

void Expect(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "switch_fuzz: %s (exit code %d, run-time error %d)\n", what, out.exitCode,
               out.runtimeError);
  std::abort();
}

// One directory for the whole run, emptied before each input.
const std::string& WorkDir() {
  static const std::string dir = [] {
    std::string d = (fs::temp_directory_path() / ("tw-switch-fuzz-" + std::to_string(::getpid()))).string();
    fs::create_directories(d);
    return d;
  }();
  return dir;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  Expect(f != nullptr, "cannot create TARNWICK.CFG");
  Expect(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size(), "cannot write TARNWICK.CFG");
  std::fclose(f);
}

std::uintmax_t SizeOf(const std::string& path) {
  std::error_code ec;
  const auto n = fs::file_size(path, ec);
  return ec ? 0 : n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string& dir = WorkDir();
  for (const auto& entry : fs::directory_iterator(dir)) fs::remove_all(entry.path());

  const auto mode = in.ConsumeIntegral<std::uint8_t>();
  const bool dataCall = (mode & 1) != 0;
  tw::TConfigRecord cfg = tw::DefaultConfig();
  cfg.SaverIndex = 0;
  cfg.HardwareFlow = (mode & 2) ? 1 : 0;
  // Short answers, so that a run covers many of them in little virtual time.
  cfg.CarrierWait = "1";
  cfg.RingLength = "1";
  cfg.RingDelay = "100";
  WriteFile(dir + "/TARNWICK.CFG", tw::EncodeConfigRecord(cfg));

  tw::sim::SimMachine machine(tw::sim::SimMachine::When(1994, 3, 7, 9, 0, 0), dir);
  machine.clock.limit = Sec(3600);
  tw::sim::SimModem& modem = tw::sim::InstallModem(machine);
  if (mode & 4) modem.CtsAt(Ms(1), false);  // a modem that never raises CTS

  // The noise: chunks at times the input chooses, within the first half minute.
  std::string noise;
  tw::sim::SimClock::Micros at = Sec(2);
  while (in.remaining_bytes() > 0 && noise.size() < 20000) {
    at += Ms(in.ConsumeIntegralInRange<int>(0, 2000));
    if (at > Sec(30)) break;
    const auto len = in.ConsumeIntegralInRange<std::size_t>(1, 64);
    std::string chunk = in.ConsumeBytesAsString(len);
    if (in.ConsumeBool() && !chunk.empty()) chunk = std::string(2100 / chunk.size() + 1, 'x').replace(0, chunk.size(), chunk);
    noise += chunk;
    if (!dataCall) modem.NoiseAt(at, chunk);
  }

  tw::sim::SimClock::Micros ringsAt = at + Sec(20);
  if (!dataCall && (mode & 8)) {
    // The line goes at a moment among the noise (in a call, perhaps) and comes back a while
    // later; the rings come after the longest wait between two tries.
    const auto loss = Sec(2) + Ms(in.ConsumeIntegralInRange<int>(0, 28000));
    const auto back = loss + Ms(in.ConsumeIntegralInRange<int>(0, 15000));
    machine.lines.LoseAt(loss);
    machine.lines.BackAt(back);
    ringsAt = std::max(ringsAt, back + Sec(12));
  }
  if (dataCall) {
    modem.DataCallAnswered(noise.substr(0, 300), Ms(300));
    ringsAt = Sec(3);
  }
  modem.RingsAt(ringsAt, 2, Sec(6));
  machine.keyboard.PressExtended(ringsAt + Sec(25), tw::kScanAltX);

  tw::Platform platform = machine.Platform();
  tw::Switch sw(platform);
  sw.fixedSeed = 1;
  // With --mailer, what follows the report's CONNECT line is the caller's first bytes.
  const bool mailer = dataCall && (mode & 16);
  sw.options.mailer = mailer;
  out = {};
  try {
    tw::SwitchMain(sw);
  } catch (const tw::ProgramExit& e) {
    out.exitCode = e.code;
  } catch (const tw::RuntimeError& e) {
    out.runtimeError = e.number;
  }
  // SimTimeLimit is not caught: a switch that never reaches Alt-X is stuck, and the fuzzer
  // reports the uncaught exception.
  machine.exitChain.Run();

  Expect(out.runtimeError == 0, "a run-time error");
  Expect(SizeOf(dir + "/TARNWICK.DAT") == tw::kStatsRecordSize, "TARNWICK.DAT not whole");
  if (dataCall) {
    const bool mailerCode = mailer && out.exitCode >= 248 && out.exitCode <= 250;
    Expect((out.exitCode >= 1 && out.exitCode <= 6) || mailerCode,
           "a data call's exit code outside 1..6 (and 248..250 with --mailer)");
  } else {
    Expect(out.exitCode == 0, "did not end on Alt-X");
    bool answered = false;
    for (const auto t : modem.answeredAt) answered = answered || t >= ringsAt;
    Expect(answered, "the rings after the noise went unanswered");
  }
  return 0;
}
