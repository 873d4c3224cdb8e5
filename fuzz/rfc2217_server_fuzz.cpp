// The virtual modem's Com Port Control server fed anything a serial client might send. The
// bytes parse the same in any split (the data alike, the same commands in the same order,
// the same answers); the data is never more than what came in; the answers grow no faster
// than the requests, so no two ends can talk each other into a loop; and serial data sent
// back has every IAC doubled.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/twmodem/rfc2217_server.h"

namespace {

using tw::twmodem::ComEvent;

void Expect(bool ok) {
  if (!ok) std::abort();
}

struct Run {
  std::string data;                // the Data events, joined
  std::vector<ComEvent> commands;  // every other event, in order
  std::string wire;
};

Run Parse(std::string_view bytes, std::size_t step) {
  tw::twmodem::Rfc2217Server server(true);
  Run r;
  r.wire = server.TakeWire();
  for (std::size_t at = 0; at < bytes.size(); at += step) {
    for (ComEvent& e : server.Receive(bytes.substr(at, step))) {
      if (e.kind == ComEvent::Kind::Data) r.data += e.text;
      else r.commands.push_back(std::move(e));
    }
    r.wire += server.TakeWire();
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t step = 1 + data[0] % 5;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const Run whole = Parse(bytes, bytes.size() + 1);
  const Run split = Parse(bytes, step);
  Expect(whole.data == split.data && whole.wire == split.wire);
  Expect(whole.commands.size() == split.commands.size());
  for (std::size_t i = 0; i < whole.commands.size(); ++i) {
    const ComEvent &a = whole.commands[i], &b = split.commands[i];
    Expect(a.kind == b.kind && a.value == b.value && a.text == b.text);
  }
  Expect(whole.data.size() <= bytes.size());
  // Each request of three bytes earns at most a few answers: the option's reply, its
  // acknowledgement and a modem-state notification.
  Expect(whole.wire.size() <= 64 + 12 * bytes.size());

  tw::twmodem::Rfc2217Server server;
  server.Receive(bytes);
  server.TakeWire();
  server.SendData(bytes);
  server.PauseClient(false);
  const std::string wire = server.TakeWire();
  std::size_t ffs = 0;
  for (const char c : bytes) ffs += static_cast<std::uint8_t>(c) == 0xFF;
  // What was sent reached the wire escaped (or waits, held by the client's suspend).
  if (!server.OutputSuspended()) Expect(wire.size() >= bytes.size() + ffs);
  return 0;
}
