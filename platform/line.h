// A serial line backend: what the UART, its modem-control lines and its receive interrupt
// are to the serial driver. The backend delivers each received byte by one call of the
// receive handler given to Start (the "interrupt"); a real backend calls it from its own
// reader thread, the simulated one from the virtual clock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tw {

struct ModemLines {
  bool dcd = false;  // carrier detect
  bool cts = false;  // clear to send
};

class LineBackend {
 public:
  using ReceiveHandler = std::function<void(std::uint8_t)>;

  virtual ~LineBackend() = default;

  // Begins reception. The handler runs once per received byte.
  virtual void Start(ReceiveHandler handler) = 0;

  // Raises DTR and RTS (done at open and before every byte sent).
  virtual void RaiseDtrRts() = 0;

  // Lowers DTR: a modem set to hang up on DTR drops the call. The switch never does this;
  // the BBS that inherits the line does, to hang up.
  virtual void DropDtr() {}

  // Whether the line can take the next byte now (the UART's transmitter-empty bit).
  virtual bool TransmitterEmpty() = 0;

  // Hands one byte to the line.
  virtual void Send(std::uint8_t byte) = 0;

  // Whether every byte handed over has left (a UART's shift register empty). A program that
  // drops DTR to hang up asks first, so the caller hears its last words.
  virtual bool OutputDrained() { return true; }

  virtual ModemLines Lines() = 0;

  // Stops reception and lets the line go; DTR stays as last set.
  virtual void Close() = 0;
};

class LineOpener {
 public:
  virtual ~LineOpener() = default;
  // Opens COMn (n = 1..4). Null when the line cannot be opened; why goes into *why.
  virtual std::unique_ptr<LineBackend> Open(int portNumber, std::string* why) = 0;
};

}  // namespace tw
