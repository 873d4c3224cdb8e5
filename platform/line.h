// A serial line backend: what the UART, its modem-control lines and its receive interrupt
// are to the serial driver. The backend delivers each received byte by one call of the
// receive handler given to Start (the "interrupt"); a real backend calls it from its own
// reader thread, the simulated one from the virtual clock. A relay that only moves data
// (twline) takes the line a block at a time instead: StartBlocks hands over what one read
// gave, and SendBlock takes a whole buffer, so a megabyte costs a few hundred system calls
// rather than a million. The byte-wise Send stays for the switch, which paces its modem
// strings a byte at a time.
//
// A line can fail while open (a USB modem unplugged, a serial server restarted): the backend
// notices it on its own (within a second), reads as no carrier from then on and takes no
// more bytes, and Failed tells the switch, which lets the backend go and asks the opener for
// the same line again. The port's claim on the machine (its lock) belongs to the opener, so
// it is still held while the line is away, and Release lets it go.
#pragma once

#include <cstddef>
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
  using BlockHandler = std::function<void(const std::uint8_t* bytes, std::size_t n)>;

  virtual ~LineBackend() = default;

  // Begins reception. The handler runs once per received byte.
  virtual void Start(ReceiveHandler handler) = 0;

  // A break received on the line (the far end held its data wire at space), for a program
  // that passes breaks on (a relay to an emulator). Set before Start or StartBlocks; told on
  // the thread that delivers the bytes, in its place among them: after every byte received
  // before it, before any after. Without it a line gives a break as it always has (a tty as
  // one NUL byte, a Com Port Control line not at all). A backend that cannot see breaks
  // never tells.
  virtual void OnBreak(std::function<void()> tell) { (void)tell; }

  // Begins reception a block at a time: the handler gets what one read of the line gave,
  // already unescaped, in one call. In place of Start, not beside it. A backend without
  // blocks of its own hands them over a byte at a time.
  virtual void StartBlocks(BlockHandler handler) {
    Start([handler = std::move(handler)](std::uint8_t byte) { handler(&byte, 1); });
  }

  // Raises DTR and RTS (done at open and before every byte sent).
  virtual void RaiseDtrRts() = 0;

  // Lowers DTR: a modem set to hang up on DTR drops the call (or resets, set to). The switch
  // does this only to wake a modem that stopped answering; the BBS that inherits the line
  // does it to hang up. Every backend says what it does here.
  virtual void DropDtr() = 0;

  // A break on the line (the data wire held at space for a quarter of a second or so), for
  // a program that sends one (a relay passing on a break from its far end). A backend that
  // cannot send one does nothing. May take that long to return.
  virtual void SendBreak() {}

  // Whether the line can take the next byte now (the UART's transmitter-empty bit).
  virtual bool TransmitterEmpty() = 0;

  // Hands one byte to the line.
  virtual void Send(std::uint8_t byte) = 0;

  // Hands as much of a buffer to the line as it takes now, without pacing, and says how much
  // that was; what is left waits for WritableFd (or for news, while the far end has asked
  // for a pause). A backend without blocks of its own sends byte by byte while the
  // transmitter is empty.
  virtual std::size_t SendBlock(const std::uint8_t* bytes, std::size_t n) {
    std::size_t sent = 0;
    while (sent < n && !Failed() && TransmitterEmpty()) Send(bytes[sent++]);
    return sent;
  }

  // A descriptor that polls writable (POLLOUT) when a SendBlock that took less than it was
  // given may take more; -1 when the backend has none, or tells of room by news alone.
  virtual int WritableFd() { return -1; }

  // A descriptor that polls readable when the line may have changed on its own: it failed,
  // DCD or CTS moved, the far end lifted its pause. The owner reads it empty with TakeNews
  // and then asks Lines, Failed and TransmitterEmpty. -1 when the backend cannot tell, and
  // must be asked now and then instead.
  virtual int NewsFd() { return -1; }
  virtual void TakeNews() {}

  // The same news as a call, for an owner that sleeps elsewhere (the switch's waiter): made
  // on the backend's own threads once set, before Start. A backend whose line changes only
  // within the owner's own calls (the simulated one) makes none.
  virtual void OnNews(std::function<void()> tell) { (void)tell; }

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

// Why a line could not be opened, in two kinds a supervisor acts on differently: a line
// that is not there (yet) or refuses this program, and a line another program has now.
struct LineOpenFailure {
  enum class Kind {
    kUnopenable,  // no such device or port, no permission, nothing answers on the socket
    kHeld,        // another program holds it: its UUCP lock, its flock, a server's BUSY
  };
  Kind kind = Kind::kUnopenable;
  std::string reason;  // a few plain words, naming the line
};

class LineOpener {
 public:
  virtual ~LineOpener() = default;
  // Opens COMn (n = 1..4). Null when the line cannot be opened, with why filled in. The
  // line is claimed for this program (locked) from a successful Open until Release.
  virtual std::unique_ptr<LineBackend> Open(int portNumber, LineOpenFailure* why) = 0;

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
