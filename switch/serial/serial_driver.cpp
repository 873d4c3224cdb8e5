// The driver's operations. The line backend stands for the UART: RaiseDtrRts for the MCR
// write, Lines for the MSR reading, TransmitterEmpty for the LSR test and Send for THR.
#include "switch/serial/serial_driver.h"

#include <algorithm>

namespace tw {

namespace {

constexpr int kCarrierReadings = 500;

constexpr std::uint8_t kXon = 0x11;
constexpr std::uint8_t kXoff = 0x13;

// Elapsed time on the switch's clock, which only tells the time of day: a wait that runs
// past midnight wraps, and a clock set back reads as long past, so the wait ends.
class Deadline {
 public:
  Deadline(Clock& clock, unsigned limitMs) : clock_(clock), start_(Hundredths()), limit_(limitMs / 10) {}
  bool Passed() {
    long elapsed = Hundredths() - start_;
    if (elapsed < 0) elapsed += kDay;
    return elapsed > limit_;  // the clock shows hundredths: never less than the limit
  }

 private:
  static constexpr long kDay = 24L * 3600 * 100;
  long Hundredths() {
    const DateTime d = clock_.Now();
    return ((d.hour * 60L + d.minute) * 60 + d.second) * 100 + d.hundredths;
  }
  Clock& clock_;
  long start_;
  long limit_;
};

}  // namespace

SerialDriver::~SerialDriver() { SerialClose(); }

void SerialDriver::Start(ExitChain& chain) {
  SerialClose();
  {
    std::lock_guard<std::mutex> lock(flushMutex_);
    ReceiveHead = ReceiveTail = 0;
    ReceiveCount.store(0);
    ReceiveBuffer.fill(0);
    TransmitHeld.store(false);
  }
  CtsWait = true;
  chain.Push([this] { SerialClose(); });
}

bool SerialDriver::SerialOpen(int portNumber) {
  openHeld_ = false;
  if (portNumber < 1 || portNumber > 4) {
    openError_ = "COM" + std::to_string(portNumber) + " is not a port (COM1 to COM4)";
    return false;
  }
  SerialClose();
  openError_.clear();
  LineOpenFailure failure;
  auto line = lines_.Open(portNumber, &failure);
  if (!line) {
    openError_ = failure.reason;
    openHeld_ = failure.kind == LineOpenFailure::Kind::kHeld;
    if (openError_.empty()) openError_ = "COM" + std::to_string(portNumber) + " cannot be opened";
    return false;
  }
  openError_.clear();
  held_ = true;
  Begin(std::move(line));
  return true;
}

void SerialDriver::Begin(std::unique_ptr<LineBackend> line) {
  settingsRefused_.clear();
  if (Settings && !line->ApplySettings(*Settings, &settingsRefused_) && settingsRefused_.empty())
    settingsRefused_ = "the line did not take the settings";
  line->RaiseDtrRts();
  ctsGaveUp_ = false;
  staleXoffSet_ = false;
  reportedCarrier_ = false;
  line_ = std::move(line);
  // A line that fails while the switch rests wakes it, as input does: the pass notices.
  line_->OnNews([this] { waiter_.NotifyLineInput(); });
  line_->Start([this](std::uint8_t c) { ReceiveInterrupt(c); });
}

void SerialDriver::SerialClose() {
  if (line_) {
    line_->Close();  // stops the reader; DTR and RTS stay raised, so the BBS inherits the call
    line_.reset();
  }
  if (held_) lines_.Release();  // after the close: now the BBS may take the port
  held_ = false;
}

[[gnu::hot]] bool SerialDriver::LineFailed() {
  if (!held_) return false;
  return !line_ || line_->Failed();
}

std::string SerialDriver::LineFailureReason() { return line_ ? line_->FailureReason() : ""; }

void SerialDriver::SerialDropLine() {
  if (line_) {
    line_->Close();
    line_.reset();
  }
  SerialFlush();
  TransmitHeld.store(false);
}

bool SerialDriver::SerialReopen() {
  if (!held_) return false;
  SerialDropLine();
  openError_.clear();
  auto line = lines_.Reopen(&openError_);
  if (!line) {
    if (openError_.empty()) openError_ = "the line cannot be opened again";
    return false;
  }
  openError_.clear();
  Begin(std::move(line));
  return true;
}

void SerialDriver::SerialDropDtr() {
  if (line_) line_->DropDtr();
}

void SerialDriver::SerialRaiseDtr() {
  if (line_) line_->RaiseDtrRts();
}

[[gnu::hot]] void SerialDriver::ReceiveInterrupt(std::uint8_t c) {
  {
    std::lock_guard<std::mutex> lock(flushMutex_);
    if (ReceiveCount.load() >= kReceiveRingCapacity) return;  // ring full: dropped, XOFF too
    if (c == kXoff) {
      xoffsSeen_.fetch_add(1);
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

[[gnu::hot]] std::uint8_t SerialDriver::SerialReadByte() {
  if (ReceiveCount.load() == 0) return 0;
  const std::uint8_t c = ReceiveBuffer[ReceiveTail];
  ReceiveTail = ReceiveTail >= kReceiveRingCapacity ? 0 : ReceiveTail + 1;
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
  if (CarrierFromReports) return reportedCarrier_ && !line_->Failed();
  for (int i = 0; i < kCarrierReadings; ++i)
    if (line_->Lines().dcd) return true;
  return false;
}

void SerialDriver::WaitForCts() {
  if (line_->Lines().cts) {
    ctsGaveUp_ = false;
    return;
  }
  if (ctsGaveUp_) return;
  Deadline limit(clock_, kCtsWaitLimitMs);
  while (!line_->Lines().cts) {
    if (limit.Passed()) {
      ctsGaveUp_ = true;
      return;
    }
    clock_.Nap();
  }
}

void SerialDriver::WaitForTransmitter() {
  if (line_->TransmitterEmpty()) return;
  Deadline limit(clock_, kTransmitterLimitMs);
  while (!line_->TransmitterEmpty() && !limit.Passed()) clock_.Nap();
}

void SerialDriver::WaitWhileHeld() {
  // The XOFF this sender already waited out in full does not hold it again.
  auto held = [this] {
    return TransmitHeld.load() && !(staleXoffSet_ && xoffsSeen_.load() == staleXoff_);
  };
  if (!held() || !SerialCarrier()) return;
  Deadline limit(clock_, kXoffHoldLimitMs);
  while (held() && SerialCarrier()) {
    if (limit.Passed()) {
      staleXoff_ = xoffsSeen_.load();
      staleXoffSet_ = true;
      return;
    }
    clock_.Nap();
  }
}

[[gnu::hot]] void SerialDriver::SerialSendByte(std::uint8_t byte) {
  if (!line_) return;
  line_->RaiseDtrRts();
  if (CtsWait) WaitForCts();
  WaitForTransmitter();
  WaitWhileHeld();
  line_->Send(byte);
}

}  // namespace tw
