#include "platform/sim/sim_line.h"

namespace tw::sim {

void RecordingLine::Send(std::uint8_t byte) {
  sent.push_back({clock_.Elapsed(), byte});
  if (onSend) onSend(byte);
}

void RecordingLine::Receive(std::string_view bytes) {
  for (unsigned char b : bytes)
    if (handler_) handler_(b);
}

void RecordingLine::ReceiveAt(SimClock::Micros at, std::string bytes) {
  clock_.Schedule(at, [this, bytes = std::move(bytes)] { Receive(bytes); });
}

std::string RecordingLine::SentText() const {
  std::string s;
  for (const auto& b : sent) s += static_cast<char>(b.byte);
  return s;
}

namespace {

// The driver owns what Open returns; this lets the test keep the line itself.
class SharedLine : public LineBackend {
 public:
  explicit SharedLine(std::shared_ptr<LineBackend> line) : line_(std::move(line)) {}
  void Start(ReceiveHandler handler) override { line_->Start(std::move(handler)); }
  void RaiseDtrRts() override { line_->RaiseDtrRts(); }
  bool TransmitterEmpty() override { return line_->TransmitterEmpty(); }
  void Send(std::uint8_t byte) override { line_->Send(byte); }
  ModemLines Lines() override { return line_->Lines(); }
  void Close() override { line_->Close(); }

 private:
  std::shared_ptr<LineBackend> line_;
};

}  // namespace

std::unique_ptr<LineBackend> SimLineOpener::Open(int portNumber, std::string* why) {
  ++opens;
  openedPort = portNumber;
  if (!line) {
    if (why) *why = "no simulated line installed";
    return nullptr;
  }
  return std::make_unique<SharedLine>(line);
}

}  // namespace tw::sim
