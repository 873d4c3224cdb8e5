// A serial line backend: what the UART, its modem-control lines and its receive interrupt
// are to the serial driver. The backend delivers each received byte by one call of the
// receive handler given to Start (the "interrupt"); a real backend calls it from its own
// reader thread, the simulated one from the virtual clock.
//
// A line can fail while open (a USB modem unplugged, a serial server restarted): the backend
// notices it on its own (within a second), reads as no carrier from then on and takes no
// more bytes, and Failed tells the switch, which lets the backend go and asks the opener for
// the same line again. The port's claim on the machine (its lock) belongs to the opener, so
// it is still held while the line is away, and Release lets it go.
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

// A line's rate and character format, as a sysop sets them in the configuration.
struct LineSettings {
  enum class Parity { None, Even, Odd, Mark, Space };
  unsigned baud = 2400;
  Parity parity = Parity::None;
  int dataBits = 8;  // 7 or 8
  int stopBits = 1;  // 1 or 2
};

class LineBackend {
 public:
  using ReceiveHandler = std::function<void(std::uint8_t)>;

  virtual ~LineBackend() = default;

  // Begins reception. The handler runs once per received byte.
  virtual void Start(ReceiveHandler handler) = 0;

  // Raises DTR and RTS (done at open and before every byte sent).
  virtual void RaiseDtrRts() = 0;

  // Lowers DTR: a modem set to hang up on DTR drops the call (or resets, set to). The switch
  // does this only to wake a modem that stopped answering; the BBS that inherits the line
  // does it to hang up. Every backend says what it does here.
  virtual void DropDtr() = 0;

  // Whether the line can take the next byte now (the UART's transmitter-empty bit).
  virtual bool TransmitterEmpty() = 0;

  // Hands one byte to the line.
  virtual void Send(std::uint8_t byte) = 0;

  // Whether every byte handed over has left (a UART's shift register empty). A program that
  // drops DTR to hang up asks first, so the caller hears its last words.
  virtual bool OutputDrained() { return true; }

  virtual ModemLines Lines() = 0;

  // Sets the line's rate and character format, before Start. False, with the reason, on a line
  // that cannot take them (or not all of them); the line works on as it was.
  virtual bool ApplySettings(const LineSettings&, std::string* why) {
    if (why) *why = "this line has no rate or character format to set";
    return false;
  }

  // Stops reception and lets the line go; DTR stays as last set.
  virtual void Close() = 0;

  // The line has failed (a read or write error, a hang-up, the device or the far end gone).
  // Safe to call from the switch's flow at any time; once true it stays true.
  virtual bool Failed() { return false; }

  // Once Failed: what went wrong, in a few plain words for a message ("the far end closed
  // the connection"). Empty before, or from a backend that cannot say.
  virtual std::string FailureReason() { return {}; }
};

class LineOpener {
 public:
  virtual ~LineOpener() = default;
  // Opens COMn (n = 1..4). Null when the line cannot be opened; why goes into *why. The
  // line is claimed for this program (locked) from a successful Open until Release.
  virtual std::unique_ptr<LineBackend> Open(int portNumber, std::string* why) = 0;

  // Opens the line the last successful Open found once more, under the claim it still holds
  // (never another port, even while the device is missing). Null, with why, while it cannot
  // be had.
  virtual std::unique_ptr<LineBackend> Reopen(std::string* why) {
    if (why) *why = "the line cannot be opened again";
    return nullptr;
  }

  // Lets the claim go, after the backend was closed: now another program may take the port.
  virtual void Release() {}

  // Something about the claim the sysop should hear once (the port is held without a UUCP
  // lock, and why); empty when there is nothing new to say.
  virtual std::string TakeNotice() { return {}; }
};

}  // namespace tw
