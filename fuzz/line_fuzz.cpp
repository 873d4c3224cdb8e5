// The serial driver's receive ring and the connect-speed recognition, fed any line bytes
// (XON and XOFF among them) in any mix of arrivals, reads and flushes. A plain queue is the
// model: the ring holds exactly the bytes the model holds, in order, and the transmitter is
// held exactly when the last flow byte taken was an XOFF. What the reader takes is also read
// as a connect report, whose speed must follow the search order of the report's table.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

#include "platform/sim/sim_platform.h"
#include "switch/core/answer_call.h"
#include "switch/serial/serial_driver.h"

namespace {

void Expect(bool ok) {
  if (!ok) std::abort();
}

constexpr std::uint8_t kXon = 0x11, kXoff = 0x13;
constexpr const char* kSearch[] = {"12", "24", "96", "192", "384", "576"};
constexpr const char* kRates[] = {"1200", "2400", "9600", "19200", "38400", "57600"};

void CheckSpeed(const std::string& report) {
  const bool named = tw::NamesASpeed(report);
  int firstFound = 0;
  for (int i = 0; i < 6 && firstFound == 0; ++i)
    if (report.find(kSearch[i]) != std::string::npos) firstFound = i + 1;
  Expect(named == (firstFound != 0));
  for (int configured = -1; configured <= 8; ++configured) {
    const tw::ConnectSpeed speed = tw::ConnectSpeedOf(report, configured);
    const int expected = named ? firstFound : std::clamp(configured, 1, 6);
    Expect(speed.code == expected);
    Expect(std::strcmp(speed.rateText, kRates[expected - 1]) == 0);
  }
}

struct Model {
  std::deque<std::uint8_t> ring;
  bool held = false;
  void Arrive(std::uint8_t c) {
    if (ring.size() >= tw::kReceiveRingCapacity) return;
    if (c == kXoff) {
      held = true;
      return;
    }
    held = false;
    if (c != kXon) ring.push_back(c);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  tw::sim::SimMachine machine(tw::sim::SimMachine::When(1994, 3, 7, 9, 0, 0), ".");
  auto line = std::make_shared<tw::sim::RecordingLine>(machine.clock);
  machine.lines.line = line;
  tw::SerialDriver driver(machine.lines, machine.waiter, machine.clock);
  driver.Start(machine.exitChain);
  Expect(driver.SerialOpen(1));

  Model model;
  std::string report;
  while (in.remaining_bytes() > 0) {
    const auto op = in.ConsumeIntegral<std::uint8_t>();
    if (op < 160) {
      // Bytes arrive; a long run now and then fills the ring to its end.
      const std::string bytes = in.ConsumeBytesAsString(op % 32 + 1);
      const int repeat = op >= 150 ? 80 : 1;
      for (int r = 0; r < repeat; ++r)
        for (char c : bytes) {
          driver.ReceiveInterrupt(static_cast<std::uint8_t>(c));
          model.Arrive(static_cast<std::uint8_t>(c));
        }
    } else if (op < 250) {
      for (int n = op - 159; n > 0; --n) {
        const bool ready = driver.SerialDataReady();
        Expect(ready == !model.ring.empty());
        const std::uint8_t c = driver.SerialReadByte();
        if (!ready) {
          Expect(c == 0);
          continue;
        }
        Expect(c == model.ring.front());
        model.ring.pop_front();
        if (report.size() < 255) report += static_cast<char>(c);
      }
      CheckSpeed(report);
      if (op >= 245) report.clear();
    } else {
      driver.SerialFlush();
      model.ring.clear();
    }
    Expect(driver.ReceiveCount.load() == model.ring.size());
    Expect(driver.TransmitHeld.load() == model.held);
  }
  driver.SerialClose();
  return 0;
}
