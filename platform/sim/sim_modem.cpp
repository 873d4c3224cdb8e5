// The command interpreter reads a line after "AT" letter by letter, each letter with its
// number, as a Hayes modem does; the letters it does not model are taken with "OK".
#include "platform/sim/sim_modem.h"

#include <cctype>
#include <cstdio>

namespace tw::sim {

namespace {

// The numeric result codes of the basic set, for V0.
struct ResultCode {
  const char* text;
  int number;
};
constexpr ResultCode kOk{"OK", 0}, kConnect{"CONNECT", 1}, kRing{"RING", 2},
    kNoCarrier{"NO CARRIER", 3}, kError{"ERROR", 4};

// Letters taken with their number and nothing more (speaker, dialling options, result sets).
constexpr std::string_view kAcceptedLetters = "BCFILMNOPTWXY";

constexpr SimClock::Micros kCharTime = Ms(1);

}  // namespace

SimModem::SimModem(SimClock& clock) : RecordingLine(clock) { Reset(); }

void SimModem::Reset() {
  s.fill(0);
  s[2] = 43;  // escape character '+'
  s[3] = 13;  // CR
  s[4] = 10;  // LF
  s[7] = 50;  // seconds to wait for a carrier
  verbose = true;
  quiet = false;
  callerId_ = false;
  HangUp();
}

std::string SimModem::Commands() const {
  std::string all;
  for (const auto& c : commands) all += c.text + "|";
  return all;
}

void SimModem::RingAt(Micros at) {
  clock_.Schedule(at, [this] {
    if (onLine_ || offHook_ || hung_) return;
    ++rings_;
    s[1] = rings_;
    Result(kRing.text, kRing.number, 0);
    if (rings_ == 1 && callerId_ && !callerNumber.empty()) {
      const DateTime t = clock_.Now();
      char report[96];
      std::snprintf(report, sizeof report, "\r\nDATE = %02d%02d\r\nTIME = %02d%02d\r\nNMBR = %s\r\n",
                    t.month % 100, t.day % 100, t.hour % 100, t.minute % 100,
                    callerNumber.c_str());
      ReceiveAt(clock_.Elapsed() + callerIdDelay, report);
    }
    if (s[0] > 0 && rings_ >= s[0]) Answer();
  });
}

void SimModem::RingsAt(Micros first, int count, Micros every) {
  for (int i = 0; i < count; ++i) RingAt(first + i * every);
}

void SimModem::DataCallAnswered(std::string report, Micros carrierAfter) {
  calls_.push_back({true, std::move(report), carrierAfter});
}

void SimModem::VoiceCallAnswered(Micros giveUpAfter) { calls_.push_back({false, {}, giveUpAfter}); }

void SimModem::DropCarrierAt(Micros at) {
  clock_.Schedule(at, [this] {
    if (!onLine_) return;
    HangUp();
    Result(kNoCarrier.text, kNoCarrier.number, 0);
  });
}

void SimModem::CtsAt(Micros at, bool present) {
  clock_.Schedule(at, [this, present] { lines.cts = present; });
}

void SimModem::Result(const std::string& text, int number, Micros delay) {
  if (quiet || hung_) return;
  const std::string cr(1, static_cast<char>(s[3])), lf(1, static_cast<char>(s[4]));
  ReceiveAt(clock_.Elapsed() + delay,
            verbose ? cr + lf + text + cr + lf : std::to_string(number) + cr);
}

void SimModem::HangUp() {
  ++generation_;
  offHook_ = false;
  onLine_ = false;
  lines.dcd = false;
  rings_ = 0;
}

void SimModem::Answer() {
  answeredAt.push_back(clock_.Elapsed());
  Call call;
  if (!calls_.empty()) {
    call = calls_.front();
    calls_.pop_front();
  }
  offHook_ = true;
  rings_ = 0;
  const int generation = ++generation_;
  if (call.data) {
    clock_.Schedule(clock_.Elapsed() + call.after, [this, generation, report = call.report] {
      if (generation != generation_) return;  // hung up meanwhile
      lines.dcd = dcdWire;
      onLine_ = true;
      Result(report, kConnect.number, kCharTime);
    });
  } else {
    const Micros giveUp = call.after > 0 ? call.after : Sec(s[7]);
    clock_.Schedule(clock_.Elapsed() + giveUp, [this, generation] {
      if (generation != generation_) return;
      HangUp();
      Result(kNoCarrier.text, kNoCarrier.number, 0);
    });
  }
}

void SimModem::StopAnsweringAt(Micros at, bool wakesOnDtrDrop) {
  clock_.Schedule(at, [this, wakesOnDtrDrop] {
    hung_ = true;
    wakesOnDtrDrop_ = wakesOnDtrDrop;
  });
}

void SimModem::CallerLeftOnLine() {
  ++generation_;
  offHook_ = true;
  onLine_ = true;
  lines.dcd = dcdWire;
}

void SimModem::DropDtr() {
  RecordingLine::DropDtr();
  if (onLine_ && !hung_) HangUp();
  if (!hung_ || !wakesOnDtrDrop_) return;
  hung_ = false;  // as &D3: a DTR drop resets the modem
  Reset();
  echo = false;
  pending_.clear();
}

void SimModem::Send(std::uint8_t byte) {
  RecordingLine::Send(byte);
  if (onLine_ && !hung_) {
    toCaller += static_cast<char>(byte);
    return;
  }
  if (echo && !hung_) ReceiveAt(clock_.Elapsed() + kCharTime, std::string(1, static_cast<char>(byte)));
  if (byte != s[3]) {
    if (byte != s[4] && pending_.size() < 255) pending_ += static_cast<char>(byte);
    return;
  }
  const std::string line = pending_;
  pending_.clear();
  commands.push_back({line, clock_.Elapsed()});
  if (!hung_) Execute(line);  // a hung modem is still sent commands; it just does nothing
}

void SimModem::Execute(const std::string& line) {
  // A modem looks for "AT" and ignores whatever came before it on the line.
  std::size_t i = 0;
  while (i + 1 < line.size() &&
         !(std::toupper(static_cast<unsigned char>(line[i])) == 'A' &&
           std::toupper(static_cast<unsigned char>(line[i + 1])) == 'T'))
    ++i;
  if (i + 1 >= line.size()) return;  // no command: a real modem says nothing either
  i += 2;

  auto number = [&](int fallback) {
    if (i >= line.size() || !std::isdigit(static_cast<unsigned char>(line[i]))) return fallback;
    int n = 0;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i])))
      n = n * 10 + (line[i++] - '0');
    return n;
  };

  while (i < line.size()) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i++])));
    if (letter == ' ') continue;
    switch (letter) {
      case 'A':
        Answer();
        return;  // the rest of the line is not read
      case 'D':
        offHook_ = true;
        Result(kNoCarrier.text, kNoCarrier.number, Sec(5));  // nobody to dial here
        return;
      case 'H':
        if (number(0) == 0) {
          HangUp();
        } else {
          offHook_ = true;
          ++generation_;
        }
        break;
      case 'Z':
        number(0);
        Reset();
        echo = false;
        break;
      case 'E':
        echo = number(0) != 0;
        break;
      case 'V':
        verbose = number(0) != 0;
        break;
      case 'Q':
        quiet = number(0) != 0;
        break;
      case 'S': {
        const int reg = number(-1);
        if (reg < 0 || reg >= static_cast<int>(s.size()) || i >= line.size()) {
          Result(kError.text, kError.number, responseDelay);
          return;
        }
        if (line[i] == '=') {
          ++i;
          s[static_cast<std::size_t>(reg)] = number(0) & 0xFF;
        } else if (line[i] == '?') {
          ++i;
          char value[8];
          std::snprintf(value, sizeof value, "%03d", s[static_cast<std::size_t>(reg)]);
          Result(value, 0, responseDelay);
        }
        break;
      }
      case '&':
        if (i < line.size()) ++i;
        number(0);
        break;
      case '+':
      case '#': {  // an extended command: its name, then "=n"; only caller ID is modelled
        const std::size_t name = i;
        while (i < line.size() && std::isalpha(static_cast<unsigned char>(line[i]))) ++i;
        std::string command = line.substr(name, i - name);
        for (char& ch : command) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        if (i < line.size() && line[i] == '=') ++i;
        const int value = number(0);
        if ((letter == '+' && command == "VCID") || (letter == '#' && command == "CID"))
          callerId_ = value != 0;
        if (i < line.size() && line[i] == ';') ++i;
        break;
      }
      default:
        if (kAcceptedLetters.find(letter) == std::string_view::npos) {
          Result(kError.text, kError.number, responseDelay);
          return;
        }
        number(0);
        break;
    }
  }
  Result(kOk.text, kOk.number, responseDelay);
}

SimModem& InstallModem(SimMachine& machine) {
  auto modem = std::make_shared<SimModem>(machine.clock);
  SimModem& ref = *modem;
  machine.lines.line = std::move(modem);
  return ref;
}

}  // namespace tw::sim
