// The RFC 2217 client's parser fed anything the far end might send, after our opening. The
// bytes parse the same in any split; every reply is whole telnet (each IAC starts a command
// we make: a negotiation, a subnegotiation ended by IAC SE, or a doubled IAC); and a reply
// never grows faster than the bytes that asked for it, so two ends cannot talk each other
// into a loop.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/rfc2217_client.h"

namespace {

using namespace tw::telnet;

void Expect(bool ok) {
  if (!ok) std::abort();
}

void ExpectWholeTelnet(const std::string& reply) {
  std::size_t i = 0;
  auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(reply[k]); };
  while (i < reply.size()) {
    if (at(i) != kIac) { ++i; continue; }
    Expect(i + 1 < reply.size());
    const std::uint8_t verb = at(i + 1);
    if (verb >= kWill && verb <= kDont) {
      Expect(i + 2 < reply.size());
      i += 3;
    } else if (verb == kSb) {
      std::size_t k = i + 2;
      for (;; ++k) {
        Expect(k + 1 < reply.size());
        if (at(k) == kIac && at(k + 1) == kIac) { ++k; continue; }
        if (at(k) == kIac) { Expect(at(k + 1) == kSe); break; }
      }
      i = k + 2;
    } else {
      Expect(verb == kIac);
      i += 2;
    }
  }
}

struct Run {
  std::string data, reply;
  tw::ModemLines lines;
  bool suspended;
  bool enabled;
};

Run Parse(const std::uint8_t* bytes, std::size_t n, std::size_t step) {
  tw::Rfc2217Client client;
  Run r{{}, client.Opening(), {}, false, false};
  for (std::size_t at = 0; at < n; at += step) {
    const auto got = client.Take(bytes + at, std::min(step, n - at));
    r.data += got.data;
    r.reply += got.reply;
  }
  r.lines = client.Lines();
  r.suspended = client.Suspended();
  r.enabled = client.ComPortEnabled();
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t step = 1 + data[0] % 5;
  const Run whole = Parse(data + 1, size - 1, size);
  const Run split = Parse(data + 1, size - 1, step);
  Expect(whole.data == split.data && whole.reply == split.reply);
  Expect(whole.lines.dcd == split.lines.dcd && whole.lines.cts == split.lines.cts);
  Expect(whole.suspended == split.suspended && whole.enabled == split.enabled);
  ExpectWholeTelnet(whole.reply);
  Expect(whole.data.size() <= size - 1);
  // Each request of three bytes earns at most one answer: the largest is DO 44's mask and
  // DTR/RTS commands, or a signature, once per request.
  Expect(whole.reply.size() <= 9 + 10 * (size - 1));
  return 0;
}
