// The serial port driver: one port at a time, interrupt-driven reception into a ring of 2049
// positions, byte-by-byte transmission with XON/XOFF and optional CTS flow control, and a
// carrier test. The "interrupt" is the line backend's reader, which hands ReceiveInterrupt
// one byte per call; the handler owns ReceiveHead and TransmitHeld, the reader owns
// ReceiveTail, and ReceiveCount changes only by single atomic increments and decrements, so
// the two never need a lock between them. Only SerialFlush, which resets both ends at once,
// shares a lock with the handler.
//
// Every wait before a byte goes out has a time limit, measured on the switch's own clock
// (so it holds in virtual time too); when a limit runs out the byte is sent anyway, as it is
// when the carrier drops during an XOFF:
//   CTS (with CtsWait on)        3 s, and after a wait that ran out no further waits until
//                                CTS is seen again, so a dead CTS line costs 3 s once and not
//                                3 s for every byte of every command;
//   the transmitter taking a byte 1 s;
//   an XOFF with the carrier up  10 s; that XOFF is then treated as stale and no later byte
//                                waits for it, until the far end sends another XOFF.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/platform.h"

namespace tw {

inline constexpr std::size_t kReceiveRingPositions = 2049;
inline constexpr std::uint16_t kReceiveRingCapacity = 2048;

// The limits above, in milliseconds.
inline constexpr unsigned kCtsWaitLimitMs = 3000;
inline constexpr unsigned kTransmitterLimitMs = 1000;
inline constexpr unsigned kXoffHoldLimitMs = 10000;

class SerialDriver {
 public:
  SerialDriver(LineOpener& lines, InputWaiter& waiter, Clock& clock)
      : lines_(lines), waiter_(waiter), clock_(clock) {}
  ~SerialDriver();
  SerialDriver(const SerialDriver&) = delete;
  SerialDriver& operator=(const SerialDriver&) = delete;

  // Driver start: ring empty and zero-filled, port closed, CtsWait on, and the driver's own
  // end-of-program hook (which closes the port) registered on the chain.
  void Start(ExitChain& chain);

  // False for a port outside 1..4 (an open port then stays open) or a line that won't open
  // (OpenError says why). An open port is closed first.
  bool SerialOpen(int portNumber);
  void SerialClose();  // nothing when closed; DTR stays raised; the claim is let go
  bool SerialDataReady() const { return ReceiveCount.load() != 0; }
  // The oldest held byte. The caller has seen SerialDataReady; on an empty ring it returns 0
  // and changes nothing, rather than wrapping the count.
  std::uint8_t SerialReadByte();
  void SerialSendByte(std::uint8_t byte);
  bool SerialCarrier();  // up to 500 readings of DCD; false when the port is closed
  // A line without a DCD wire (CarrierFromReports): the carrier is what the switch last read
  // in the modem's reports, and goes with the line (a failure, a reopen, a close).
  void ReportCarrier(bool up) { reportedCarrier_ = up; }
  void SerialFlush();    // empties the ring; TransmitHeld stays as it is

  // The receive handler: one byte per call, from the line's reader.
  void ReceiveInterrupt(std::uint8_t c);

  // The line's life. A line that fails under the driver stays the driver's port: the claim
  // on it (the lock) is kept, bytes sent go nowhere and the carrier reads absent, until
  // SerialReopen has the same line back or SerialClose lets it go.
  bool LineFailed();    // the port's line has failed, or is away
  std::string LineFailureReason();  // why, in plain words, while the failed line is still held
  void SerialDropLine();  // lets a failed line go and empties the ring; the claim stays
  // Opens the same line again: DTR and RTS raised, the ring empty, the flow control state as
  // after SerialOpen. False while it cannot be had (OpenError says why).
  bool SerialReopen();
  void SerialDropDtr();   // a modem that stopped answering is woken this way
  void SerialRaiseDtr();  // DTR and RTS

  bool PortOpen() const { return line_ != nullptr; }
  // Why the last SerialOpen failed, for the sysop.
  const std::string& OpenError() const { return openError_; }

  // Read by every SerialSendByte.
  bool CtsWait = true;
  // Set from --carrier connect: SerialCarrier gives the reported carrier, not DCD.
  bool CarrierFromReports = false;
  // Set from --line-settings: applied to the line at every open, before its first byte.
  std::optional<LineSettings> Settings;
  // Why the line last opened did not take Settings; empty when it did (or none were asked).
  const std::string& SettingsRefused() const { return settingsRefused_; }

  std::array<std::uint8_t, kReceiveRingPositions> ReceiveBuffer{};
  std::uint16_t ReceiveHead = 0;
  std::uint16_t ReceiveTail = 0;
  std::atomic<std::uint16_t> ReceiveCount{0};
  std::atomic<bool> TransmitHeld{false};

 private:
  void WaitForCts();
  void WaitForTransmitter();
  void WaitWhileHeld();
  void Begin(std::unique_ptr<LineBackend> line);

  LineOpener& lines_;
  InputWaiter& waiter_;
  Clock& clock_;
  std::unique_ptr<LineBackend> line_;
  bool held_ = false;  // the port is claimed: from SerialOpen to SerialClose, lost or not
  std::mutex flushMutex_;  // keeps SerialFlush and the handler apart
  std::string openError_;

  // Counts every XOFF the handler takes; the sender remembers the one it gave up waiting on.
  std::atomic<std::uint32_t> xoffsSeen_{0};
  std::uint32_t staleXoff_ = 0;
  bool staleXoffSet_ = false;
  bool ctsGaveUp_ = false;  // the last CTS wait ran out and CTS has not been seen since
  bool reportedCarrier_ = false;
  std::string settingsRefused_;
};

}  // namespace tw
