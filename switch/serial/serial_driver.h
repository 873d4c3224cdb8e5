// The serial port driver: one port at a time, interrupt-driven reception into a ring of 2049
// positions, byte-by-byte transmission with XON/XOFF and optional CTS flow control, and a
// carrier test. The "interrupt" is the line backend's reader, which hands ReceiveInterrupt
// one byte per call; the handler owns ReceiveHead and TransmitHeld, the reader owns
// ReceiveTail, and ReceiveCount changes only by single atomic increments and decrements.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/platform.h"

namespace tw {

inline constexpr std::size_t kReceiveRingPositions = 2049;
inline constexpr std::uint16_t kReceiveRingCapacity = 2048;

class SerialDriver {
 public:
  SerialDriver(LineOpener& lines, InputWaiter& waiter, Clock& clock)
      : lines_(lines), waiter_(waiter), clock_(clock) {}
  ~SerialDriver();

  // Driver start: ring empty and zero-filled, port closed, CtsWait on, and the driver's own
  // end-of-program hook (which closes the port) registered on the chain.
  void Start(ExitChain& chain);

  bool SerialOpen(int portNumber);  // false for a port outside 1..4 or a line that won't open
  void SerialClose();               // nothing when closed; DTR stays raised
  bool SerialDataReady() const { return ReceiveCount.load() != 0; }
  std::uint8_t SerialReadByte();    // the caller has seen SerialDataReady
  void SerialSendByte(std::uint8_t byte);
  bool SerialCarrier();
  void SerialFlush();

  // The receive handler: one byte per call, from the line's reader.
  void ReceiveInterrupt(std::uint8_t c);

  bool PortOpen() const { return line_ != nullptr; }
  // Why the last SerialOpen failed, for the sysop.
  const std::string& OpenError() const { return openError_; }

  // Read by every SerialSendByte.
  bool CtsWait = true;

  std::array<std::uint8_t, kReceiveRingPositions> ReceiveBuffer{};
  std::uint16_t ReceiveHead = 0;
  std::uint16_t ReceiveTail = 0;
  std::atomic<std::uint16_t> ReceiveCount{0};
  std::atomic<bool> TransmitHeld{false};

 private:
  LineOpener& lines_;
  InputWaiter& waiter_;
  Clock& clock_;
  std::unique_ptr<LineBackend> line_;
  std::mutex flushMutex_;  // keeps SerialFlush and the handler apart
  std::string openError_;
};

}  // namespace tw
