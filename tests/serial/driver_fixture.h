// A serial driver on the simulated machine, with a recording line installed as every port.
#pragma once

#include <memory>

#include "platform/sim/sim_platform.h"
#include "switch/serial/serial_driver.h"

namespace tw::test {

struct DriverFixture {
  DriverFixture() {
    machine.lines.line = line;
    driver.Start(machine.exitChain);
  }

  // Hands the driver bytes as the receive interrupt would.
  void Arrive(std::string_view bytes) { line->Receive(bytes); }
  void ArriveRepeated(char c, int n) { Arrive(std::string(static_cast<std::size_t>(n), c)); }

  std::string ReadAll() {
    std::string out;
    while (driver.SerialDataReady()) out += static_cast<char>(driver.SerialReadByte());
    return out;
  }

  sim::SimMachine machine{sim::SimMachine::When(1994, 3, 7, 9, 0, 0), "."};
  std::shared_ptr<sim::RecordingLine> line = std::make_shared<sim::RecordingLine>(machine.clock);
  SerialDriver driver{machine.lines, machine.waiter, machine.clock};
};

}  // namespace tw::test
