// The adapter's one rule: after every event it gives the Hayes interpreter (a byte, a ring,
// DTR, a scripted carrier, a timer), it takes what the modem said and puts it on the line at
// the virtual time a modem would, sets DCD from the modem's carrier, and schedules the
// modem's next timer (escape guard time, S7) on the virtual clock.
#include "platform/sim/sim_modem.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace tw::sim {

namespace {

using hayes::LineState;

constexpr SimClock::Micros kCharTime = Ms(1);
// A caller whose last ring is this long gone has hung up (S1 counts a new call).
constexpr SimClock::Micros kRingsGiveUp = Sec(8);
// The far end of the simulated line answers at whatever S7 says; the modem's own default.
constexpr unsigned kCarrierWait = 50;

bool Answered(LineState before, LineState after) {
  const bool was = before == LineState::Answering || before == LineState::Online ||
                   before == LineState::OnlineCommand;
  return !was && (after == LineState::Answering || after == LineState::Online);
}

}  // namespace

SimModem::SimModem(SimClock& clock) : RecordingLine(clock) { Reset(); }

void SimModem::Reset() {
  hayes_ = std::make_unique<hayes::HayesModem>(kCarrierWait);
  hayes_->Configure("E0&W", Now());
  hayes_->SetDtr(dtr, Now());
  pending_.clear();
  ++answers_;
  timerAt_.reset();
  if (dcd_) {
    dcd_ = false;
    lines.dcd = false;
  }
}

hayes::Time SimModem::Now() const {
  return hayes::Time{} + std::chrono::microseconds(clock_.Elapsed());
}

SimModem::Register& SimModem::Register::operator=(int value) {
  modem_.hayes_->Configure("S" + std::to_string(n_) + "=" + std::to_string(value & 0xFF),
                           modem_.Now());
  return *this;
}

SimModem::Quiet& SimModem::Quiet::operator=(bool on) {
  modem.hayes_->Configure(on ? "Q1" : "Q0", modem.Now());
  return *this;
}

bool SimModem::OffHook() const {
  const LineState st = hayes_->State();
  return st == LineState::Answering || st == LineState::Online ||
         st == LineState::OnlineCommand || st == LineState::OffHook;
}

bool SimModem::OnLine() const {
  const LineState st = hayes_->State();
  return st == LineState::Online || st == LineState::OnlineCommand;
}

std::string SimModem::Commands() const {
  std::string all;
  for (const auto& c : commands) all += c.text + "|";
  return all;
}

void SimModem::Deliver(Micros delay) {
  hayes::ModemOutput out = hayes_->TakeOutput();
  toCaller += out.toCaller;
  const bool dcd = hayes_->Dcd() && dcdWire;
  if (dcd != dcd_) {
    dcd_ = dcd;
    lines.dcd = dcd;
  }
  if (!out.toDte.empty() && !hung_) ReceiveAt(clock_.Elapsed() + delay, std::move(out.toDte));
  ScheduleTimer();
}

void SimModem::ScheduleTimer() {
  const std::optional<hayes::Time> at = hayes_->NextDeadline();
  if (at == timerAt_) return;
  timerAt_ = at;
  const int timer = ++timers_;
  if (!at) return;
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(at->time_since_epoch()).count();
  clock_.Schedule(std::max(micros, clock_.Elapsed()), [this, timer] {
    if (timer != timers_ || hung_) return;
    const LineState before = hayes_->State();
    hayes_->Tick(Now());
    // A deadline the tick left standing is spent: it does not run again at the same moment.
    if (hayes_->NextDeadline() != timerAt_) timerAt_.reset();
    Deliver(0);
    NoteAnswer(before);
  });
}

// --- the telephone line --------------------------------------------------------------------

void SimModem::RingAt(Micros at) {
  clock_.Schedule(at, [this] { Ring(); });
}

void SimModem::Ring() {
  if (hung_) return;
  const LineState before = hayes_->State();
  if (before == LineState::Ringing) {
    hayes_->RingOnce(Now());
  } else {
    const DateTime t = clock_.Now();
    char date[8], time[8];
    std::snprintf(date, sizeof date, "%02d%02d", t.month % 100, t.day % 100);
    std::snprintf(time, sizeof time, "%02d%02d", t.hour % 100, t.minute % 100);
    hayes::IncomingCall call{hayes::CallType::Voice, {}, {}, false};
    if (!hayes_->Offer(call, Now(), {callerNumber, date, time, {}})) return;  // off hook
  }
  // The caller ID report follows the first RING of a call after a pause, as the exchange
  // sends it between the first two rings.
  hayes::ModemOutput out = hayes_->TakeOutput();
  const std::size_t id = out.toDte.find("DATE = ");
  const std::size_t split = id == std::string::npos || id < 2 ? out.toDte.size() : id - 2;
  if (!hung_) {
    ReceiveAt(clock_.Elapsed(), out.toDte.substr(0, split));
    if (split < out.toDte.size())
      ReceiveAt(clock_.Elapsed() + callerIdDelay, out.toDte.substr(split));
  }
  Deliver(0);
  NoteAnswer(before);  // S0 answers on the ring
  const int ring = ++rings_;
  clock_.Schedule(clock_.Elapsed() + kRingsGiveUp, [this, ring] {
    if (ring != rings_ || hung_ || hayes_->State() != LineState::Ringing) return;
    hayes_->CallerGone(Now());
    Deliver(0);
  });
}

void SimModem::RingsAt(Micros first, int count, Micros every) {
  for (int i = 0; i < count; ++i) RingAt(first + i * every);
}

void SimModem::DataCallAnswered(std::string report, Micros carrierAfter) {
  constexpr std::string_view kConnect = "CONNECT";
  std::string rate = report;
  if (report.compare(0, kConnect.size(), kConnect) == 0) {
    rate = report.substr(kConnect.size());
    if (!rate.empty() && rate[0] == ' ') rate.erase(0, 1);
  }
  calls_.push_back({true, std::move(rate), carrierAfter});
}

void SimModem::VoiceCallAnswered(Micros giveUpAfter) { calls_.push_back({false, {}, giveUpAfter}); }

void SimModem::NoteAnswer(LineState before) {
  if (!Answered(before, hayes_->State())) return;
  answeredAt.push_back(clock_.Elapsed());
  Call call;
  if (!calls_.empty()) {
    call = calls_.front();
    calls_.pop_front();
  }
  const int answer = ++answers_;
  if (call.data) {
    clock_.Schedule(clock_.Elapsed() + call.after, [this, answer, rate = call.rate] {
      if (answer != answers_ || hung_) return;  // hung up meanwhile
      hayes_->CarrierFound(rate, Now());
      Deliver(kCharTime);
    });
  } else if (call.after > 0) {
    clock_.Schedule(clock_.Elapsed() + call.after, [this, answer] {
      if (answer != answers_ || hung_) return;
      hayes_->AnswerGivenUp(Now());
      Deliver(0);
    });
  }
}

void SimModem::DropCarrierAt(Micros at) {
  clock_.Schedule(at, [this] {
    if (!OnLine() || hung_) return;
    hayes_->CallerGone(Now());
    Deliver(0);
  });
}

void SimModem::CtsAt(Micros at, bool present) {
  clock_.Schedule(at, [this, present] { lines.cts = present; });
}

void SimModem::StopAnsweringAt(Micros at, bool wakesOnDtrDrop) {
  clock_.Schedule(at, [this, wakesOnDtrDrop] {
    hung_ = true;
    wakesOnDtrDrop_ = wakesOnDtrDrop;
  });
}

void SimModem::CallerLeftOnLine() {
  ++answers_;
  hayes_->ResumeCall({hayes::CallType::Data, {}, {}}, Now());
  Deliver(0);
}

// --- the switch's side ---------------------------------------------------------------------

void SimModem::RaiseDtrRts() {
  RecordingLine::RaiseDtrRts();
  if (hung_) return;
  hayes_->SetDtr(true, Now());
  Deliver(0);
}

void SimModem::DropDtr() {
  RecordingLine::DropDtr();
  if (hung_) {
    if (!wakesOnDtrDrop_) return;
    hung_ = false;  // as &D3: a DTR drop resets the modem
    Reset();
    return;
  }
  hayes_->SetDtr(false, Now());
  Deliver(0);
}

void SimModem::Send(std::uint8_t byte) {
  RecordingLine::Send(byte);
  const char c = static_cast<char>(byte);
  const bool onLine = hayes_->State() == LineState::Online;
  if (!onLine) {
    if (byte == hayes_->Register(3)) {
      commands.push_back({pending_, clock_.Elapsed()});
      pending_.clear();
    } else if (byte != hayes_->Register(4) && pending_.size() < 255) {
      pending_ += c;
    }
  }
  if (hung_) return;  // a hung modem is still sent commands; it just does nothing
  const LineState before = hayes_->State();
  const bool echo = !onLine && before != LineState::Answering && hayes_->Echo();
  hayes_->FromDte(std::string_view(&c, 1), Now());
  hayes::ModemOutput out = hayes_->TakeOutput();
  toCaller += out.toCaller;
  std::string& dte = out.toDte;
  if (echo && !dte.empty()) {
    ReceiveAt(clock_.Elapsed() + kCharTime, dte.substr(0, 1));
    dte.erase(0, 1);
  }
  if (!dte.empty()) ReceiveAt(clock_.Elapsed() + responseDelay, std::move(dte));
  Deliver(0);
  NoteAnswer(before);
}

SimModem& InstallModem(SimMachine& machine) {
  auto modem = std::make_shared<SimModem>(machine.clock);
  SimModem& ref = *modem;
  machine.lines.line = std::move(modem);
  return ref;
}

}  // namespace tw::sim
