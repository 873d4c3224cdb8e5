/*
 * Simulates a modem line and the opener that hands it out, recording what the program does to them
 * in virtual time. Open and Reopen both end in HandOut, which wraps the one shared line in a
 * SharedLine with its own failure flag and news callback. LoseAt's action sets the flag of the
 * latest wrapper and tells its news; Reopen is then refused until BackAt's action clears away.
 */
#include "platform/sim/sim_line.h"

namespace tw::sim {

void RecordingLine::Send(std::uint8_t byte) {
  sent.push_back({clock_.Elapsed(), byte});
  if (onSend) onSend(byte);
}

void RecordingLine::RaiseDtrRts() {
  // Only a change of state is logged, while raises counts repeated calls too.
  if (!dtr) dtrChanges.push_back({clock_.Elapsed(), true});
  dtr = rts = true;
  ++raises;
}

void RecordingLine::DropDtr() {
  if (dtr) dtrChanges.push_back({clock_.Elapsed(), false});
  dtr = false;
}

void RecordingLine::Receive(std::string_view bytes) {
  for (unsigned char b : bytes)
    if (handler_) handler_(b);
}

void RecordingLine::ReceiveAt(SimClock::Micros at, std::string bytes) {
  // The lambda owns the bytes, since Receive takes only a view; this object must still exist when
  // the action runs.
  clock_.Schedule(at, [this, bytes = std::move(bytes)] { Receive(bytes); });
}

std::string RecordingLine::SentText() const {
  std::string s;
  for (const auto& b : sent) s += static_cast<char>(b.byte);
  return s;
}

namespace {

// The driver owns what Open returns; this lets the test keep the line itself. Once its
// failure flag is set, nothing passes through it any more. Its failure is news, told to
// whoever asked (the switch's waiter), as a real line's reader tells it.
class SharedLine : public LineBackend {
 public:
  SharedLine(std::shared_ptr<LineBackend> line, std::shared_ptr<bool> failed,
             std::shared_ptr<std::function<void()>> news)
      : line_(std::move(line)), failed_(std::move(failed)), news_(std::move(news)) {}
  void OnNews(std::function<void()> tell) override { *news_ = std::move(tell); }
  void Start(ReceiveHandler handler) override {
    // The handler holds its own share of the flag, so it does not depend on this wrapper living as
    // long as the line.
    line_->Start([failed = failed_, handler = std::move(handler)](std::uint8_t b) {
      if (!*failed) handler(b);
    });
  }
  void RaiseDtrRts() override {
    if (!*failed_) line_->RaiseDtrRts();
  }
  void DropDtr() override {
    if (!*failed_) line_->DropDtr();
  }
  // A failed line counts as empty, so a loop waiting for the last byte to leave can end.
  bool TransmitterEmpty() override { return *failed_ || line_->TransmitterEmpty(); }
  void Send(std::uint8_t byte) override {
    if (!*failed_) line_->Send(byte);
  }
  ModemLines Lines() override { return *failed_ ? ModemLines{false, true} : line_->Lines(); }
  void Close() override { line_->Close(); }
  bool Failed() override { return *failed_; }
  std::string FailureReason() override { return *failed_ ? "the line was taken away" : ""; }

 private:
  std::shared_ptr<LineBackend> line_;
  std::shared_ptr<bool> failed_;
  std::shared_ptr<std::function<void()>> news_;
};

}  // namespace

std::unique_ptr<LineBackend> SimLineOpener::HandOut() {
  // With a flag of its own, a wrapper lost earlier stays failed after Reopen while the new one
  // works. The news holder starts empty, so OnNews must be called on each wrapper.
  currentFailed_ = std::make_shared<bool>(false);
  currentNews_ = std::make_shared<std::function<void()>>();
  return std::make_unique<SharedLine>(line, currentFailed_, currentNews_);
}

std::unique_ptr<LineBackend> SimLineOpener::Open(int portNumber, LineOpenFailure* why) {
  ++opens;
  openedPort = portNumber;
  if (!heldBy.empty()) {
    if (why) *why = {LineOpenFailure::Kind::kHeld, "COM1 is in use by " + heldBy};
    return nullptr;
  }
  if (!line) {
    if (why) *why = {LineOpenFailure::Kind::kUnopenable, "no simulated line installed"};
    return nullptr;
  }
  claimed = true;
  return HandOut();
}

std::unique_ptr<LineBackend> SimLineOpener::Reopen(std::string* why) {
  reopenTries.push_back(clock_.Elapsed());
  if (!line || !claimed || away) {
    if (why) *why = "the simulated line is away";
    return nullptr;
  }
  reopenedAt.push_back(clock_.Elapsed());
  return HandOut();
}

// Nothing but the line's own news wakes the program for it.
void SimLineOpener::LoseAt(SimClock::Micros at) {
  clock_.ScheduleUnseen(at, [this] {
    away = true;
    // The flag is set before the news is told, so a listener that asks Failed at once gets true.
    if (currentFailed_) *currentFailed_ = true;
    if (currentNews_ && *currentNews_) (*currentNews_)();
  });
}

void SimLineOpener::BackAt(SimClock::Micros at) {
  clock_.ScheduleUnseen(at, [this] { away = false; });
}

}  // namespace tw::sim
