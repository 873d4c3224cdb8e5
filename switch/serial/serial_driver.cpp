#include "switch/serial/serial_driver.h"

#include <chrono>

namespace tw {

namespace {

// How long a byte waits for CTS, and for the far side to lift an XOFF, before it goes out
// anyway. Without a limit a modem that never raises CTS, or a line that sent XOFF and
// nothing more while the carrier stays up, would freeze the switch for good.
constexpr auto kCtsWaitLimit = std::chrono::seconds(3);
constexpr auto kXoffHoldLimit = std::chrono::seconds(10);
constexpr auto kTransmitterLimit = std::chrono::seconds(1);
constexpr int kCarrierReadings = 500;

constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;

// Seconds measured on the switch's own clock, so the limits hold in virtual time too.
double SecondsOf(const DateTime& d) {
  return d.hour * 3600.0 + d.minute * 60.0 + d.second + d.hundredths / 100.0;
}

class Deadline {
 public:
  Deadline(Clock& clock, std::chrono::milliseconds limit)
      : clock_(clock), start_(SecondsOf(clock.Now())), limit_(limit.count() / 1000.0) {}
  bool Passed() {
    double elapsed = SecondsOf(clock_.Now()) - start_;
    if (elapsed < 0) elapsed += 86400;  // past midnight
    return elapsed >= limit_;
  }

 private:
  Clock& clock_;
  double start_;
  double limit_;
};

}  // namespace

SerialDriver::~SerialDriver() {
  if (line_) line_->Close();
}

void SerialDriver::Start(ExitChain& chain) {
  line_.reset();
  ReceiveHead = ReceiveTail = 0;
  ReceiveCount.store(0);
  ReceiveBuffer.fill(0);
  TransmitHeld.store(false);
  CtsWait = true;
  chain.Push([this] { SerialClose(); });
}

bool SerialDriver::SerialOpen(int portNumber) {
  if (portNumber < 1 || portNumber > 4) {
    openError_ = "COM" + std::to_string(portNumber) + " is not a port (COM1 to COM4)";
    return false;
  }
  if (line_) SerialClose();
  openError_.clear();
  auto line = lines_.Open(portNumber, &openError_);
  if (!line) return false;
  line->RaiseDtrRts();
  line_ = std::move(line);
  line_->Start([this](std::uint8_t c) { ReceiveInterrupt(c); });
  return true;
}

void SerialDriver::SerialClose() {
  if (!line_) return;
  line_->Close();  // DTR and RTS stay raised, so the BBS inherits the call
  line_.reset();
}

void SerialDriver::ReceiveInterrupt(std::uint8_t c) {
  {
    std::lock_guard<std::mutex> lock(flushMutex_);
    if (ReceiveCount.load() >= kReceiveRingCapacity) return;  // ring full: dropped
    if (c == kXoff) {
      TransmitHeld.store(true);
      return;
    }
    TransmitHeld.store(false);
    if (c == kXon) return;
    ReceiveBuffer[ReceiveHead] = c;
    ReceiveHead = ReceiveHead >= kReceiveRingCapacity ? 0 : ReceiveHead + 1;
    ReceiveCount.fetch_add(1);
  }
  waiter_.NotifyLineInput();
}

std::uint8_t SerialDriver::SerialReadByte() {
  const std::uint8_t c = ReceiveBuffer[ReceiveTail];
  ReceiveTail = ReceiveTail + 1 > kReceiveRingCapacity ? 0 : ReceiveTail + 1;
  ReceiveCount.fetch_sub(1);
  return c;
}

void SerialDriver::SerialFlush() {
  std::lock_guard<std::mutex> lock(flushMutex_);
  ReceiveHead = 0;
  ReceiveTail = 0;
  ReceiveCount.store(0);
  std::fill(ReceiveBuffer.begin(), ReceiveBuffer.begin() + kReceiveRingCapacity, 0);
}

bool SerialDriver::SerialCarrier() {
  if (!line_) return false;
  for (int i = 0; i < kCarrierReadings; ++i)
    if (line_->Lines().dcd) return true;
  return false;
}

void SerialDriver::SerialSendByte(std::uint8_t byte) {
  if (!line_) return;
  line_->RaiseDtrRts();
  if (CtsWait && !line_->Lines().cts) {
    Deadline limit(clock_, kCtsWaitLimit);
    while (!line_->Lines().cts && !limit.Passed()) clock_.Nap();
  }
  if (!line_->TransmitterEmpty()) {
    Deadline limit(clock_, kTransmitterLimit);
    while (!line_->TransmitterEmpty() && !limit.Passed()) clock_.Nap();
  }
  if (TransmitHeld.load() && SerialCarrier()) {
    Deadline limit(clock_, kXoffHoldLimit);
    while (TransmitHeld.load() && SerialCarrier()) {
      if (limit.Passed()) {
        TransmitHeld.store(false);  // an XOFF that was never lifted is stale
        break;
      }
      clock_.Nap();
    }
  }
  line_->Send(byte);
}

}  // namespace tw
