// A Com Port Control (RFC 2217) server of the test's own, its answers and its reading of
// COM-PORT-OPTION written from the RFC apart from the switch's client codec, so a fault in the
// client's negotiation cannot hide; only the telnet framing (platform/telnet.h) and the RFC's
// numbers (platform/rfc2217.h) are shared, and those have tests of their own. It serves one
// connection on a unix socket or on loopback TCP, agrees to BINARY and COM-PORT-OPTION (or
// refuses, or stays silent), and records everything the client says: telnet negotiations,
// COM-PORT-OPTION commands and data bytes, in one ordered log, plus the raw bytes as they came
// over the wire.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/telnet.h"

namespace tw::test {

class Rfc2217TestServer : private telnet::StreamEvents {
 public:
  enum class Mode { kAgree, kRefuseComPort, kSilent };

  // Listens at path at once; serves the first connection on its own thread.
  explicit Rfc2217TestServer(std::string path, Mode mode = Mode::kAgree);
  // The same on 127.0.0.1, at a port of the system's choice.
  struct OnLoopbackTcp {};
  explicit Rfc2217TestServer(OnLoopbackTcp, Mode mode = Mode::kAgree);
  ~Rfc2217TestServer();

  // One thing the client said.
  struct Event {
    enum Kind { kNegotiation, kCommand, kData } kind;
    std::uint8_t a = 0;       // verb (251..254), command, or the data byte
    std::uint8_t b = 0;       // option, or the command's first value byte
    bool operator==(const Event&) const = default;
  };

  // Waits until pred holds on the log (or the time runs out); returns whether it held.
  bool WaitFor(const std::function<bool(const std::vector<Event>&)>& pred,
               std::chrono::milliseconds limit = std::chrono::milliseconds(2000));
  bool WaitForClose(std::chrono::milliseconds limit = std::chrono::milliseconds(2000));

  int Port() const { return port_; }  // the TCP port, 0 on a unix socket

  std::vector<Event> Log();
  std::string Wire();  // every byte received, as sent
  std::string Data();  // the data bytes, undoubled

  // What the server sends: raw telnet bytes, data with IAC doubled, a modem-state report.
  void SendRaw(const std::string& bytes);
  void SendData(const std::string& bytes);
  void NotifyModemState(std::uint8_t state);
  // Ends the connection from the server's side.
  void Hangup();

 private:
  void Listening();
  void Serve();
  void OnData(std::string_view bytes) override;
  void OnRequest(std::uint8_t verb, std::uint8_t option) override;
  void OnSubnegotiation(std::uint8_t option, std::string_view body) override;
  void Record(Event e);

  std::string path_;
  Mode mode_;
  int port_ = 0;
  int listenFd_ = -1;
  int connFd_ = -1;
  int stopFd_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Event> log_;
  std::string wire_;
  bool closed_ = false;
  // On the server's thread only.
  telnet::StreamDecoder decoder_{256, telnet::StreamDecoder::BrokenSub::kEnds};
};

}  // namespace tw::test
