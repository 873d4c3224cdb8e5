// The Hayes interpreter driven by anything a DTE, a caller and the host might do, in any
// order and at any time: the input is a script of steps. Each step's first byte says what
// happens (and how long after the last step), the bytes after it up to the next 0xFE are its
// text: DTE bytes, caller bytes, a call offered (data or voice), DTR dropped or raised, the
// caller gone, a dial's outcome, a carrier found or given up, a ring, settings. Nothing may
// crash or fail a check, registers stay in their byte range, a DTE's command line in command
// mode is answered in the same bytes however it is split, and each step's output to the
// DTE stays within a bound of what went in.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/hayes/hayes.h"

namespace {

using namespace tw::hayes;

void Expect(bool ok) {
  if (!ok) std::abort();
}

// The most a step may give the DTE: the longest report (ATI, AT&V, a register list) many
// times over, and a few bytes per byte that came in (an echo, a result per command).
std::size_t Bound(std::size_t in) { return 8192 + 64 * in; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // A command line to the DTE, whole and in pieces of a chosen size, must be answered alike.
  {
    const std::size_t step = 1 + data[0] % 5;
    std::string_view line(reinterpret_cast<const char*>(data + 1), std::min<std::size_t>(size - 1, 256));
    if (const std::size_t end = line.find('\xFE'); end != std::string_view::npos) line = line.substr(0, end);
    HayesModem whole, split;
    const Time t{};
    whole.SetDtr(true, t);
    split.SetDtr(true, t);
    whole.FromDte(line, t);
    for (std::size_t at = 0; at < line.size(); at += step) split.FromDte(line.substr(at, step), t);
    const ModemOutput a = whole.TakeOutput(), b = split.TakeOutput();
    Expect(a.toDte == b.toDte && a.dial == b.dial && a.toCaller == b.toCaller);
  }

  HayesModem modem(1 + data[0] % 30, data[0] & 0x80);
  Time now{};
  std::size_t at = 1;
  while (at < size) {
    const std::uint8_t op = data[at++];
    std::size_t end = at;
    while (end < size && data[end] != 0xFE) ++end;
    const std::string text(reinterpret_cast<const char*>(data + at), end - at);
    at = end + 1;
    now += std::chrono::milliseconds((op >> 4) * (op >> 4) * 50);  // 0 .. about 11 s
    switch (op % 12) {
      case 0: modem.FromDte(text, now); break;
      case 1: modem.FromCaller(text, now); break;
      case 2: {
        IncomingCall call;
        call.type = text.empty() || text[0] & 1 ? CallType::Data : CallType::Voice;
        call.rate = text.substr(0, 16);
        call.greeting = text.size() > 16 ? text.substr(16) : std::string();
        call.ringsRepeat = !(op & 0x10);
        modem.Offer(call, now, CallerId{text.substr(0, 12)});
        break;
      }
      case 3: modem.SetDtr(!modem.Dtr(), now); break;
      case 4: modem.CallerGone(now); break;
      case 5: {
        // What the host can report of a dial (each a result the modem knows).
        static constexpr ResultCode kOutcomes[] = {ResultCode::Connect, ResultCode::NoCarrier,
                                                   ResultCode::Busy, ResultCode::NoAnswer,
                                                   ResultCode::NoDialtone, ResultCode::Error};
        const auto pick = static_cast<std::uint8_t>(text.empty() ? 0 : text[0]);
        modem.Dialled(kOutcomes[pick % std::size(kOutcomes)], text, now);
        break;
      }
      case 6: modem.CarrierFound(text, now); break;
      case 7: modem.AnswerGivenUp(now); break;
      case 8: modem.RingOnce(now); break;
      case 9: modem.Configure(text, now); break;
      case 10: {
        IncomingCall call;
        call.rate = text;
        modem.ResumeCall(call, now);
        break;
      }
      default: modem.Tick(now); break;
    }
    if (const auto next = modem.NextDeadline(); next && *next <= now) modem.Tick(now);
    const ModemOutput out = modem.TakeOutput();
    Expect(out.toDte.size() <= Bound(text.size()));
    Expect(out.carrierAt == std::string::npos || out.carrierAt <= out.toDte.size());
    for (int r = 0; r < HayesModem::kRegisters; ++r)
      Expect(modem.Register(r) >= 0 && modem.Register(r) <= 255);
  }
  return 0;
}
