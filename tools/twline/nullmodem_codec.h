// The byte protocol an emulator's null-modem serial port speaks over TCP when it is not
// transparent. Data bytes pass as they are, but for FF, which is doubled; any other byte
// after an FF is a control byte that states the whole condition of the wires at once.
//
// Towards the emulator (what its DOS program reads in the modem status register):
//   bit 0 CTS, bit 1 DSR, bit 2 a break. A call is FF 03 (DSR and CTS on), its end FF 00.
//   A break is FF 07 then FF 03: each control byte is the whole state, so a break sent alone
//   would also clear DSR and CTS, which a BBS takes for the carrier gone.
// From the emulator (what its DOS program wrote to the modem and line control registers):
//   bit 0 RTS, bit 1 DTR, bit 2 a break. DTR falling from on to off is the BBS hanging up;
//   RTS is ignored (the emulator toggles it around every byte written by some programs).
//
// The decoder keeps the half of a pair that ends a buffer for the next one, so the stream
// may arrive split anywhere.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace tw::twline {

inline constexpr unsigned char kNullModemEscape = 0xFF;

// What the emulator's DOS side did, found in one buffer.
struct NullModemEvents {
  bool dtrFell = false;      // DTR went from on to off: the BBS hangs up
  bool breakStarted = false; // the DOS side began a break: one goes out on the line
  std::size_t breakAt = 0;   // where in the data out it goes (the first break in the buffer)
};

class NullModemEncoder {
 public:
  static std::string CallStart() { return "\xFF\x03"; }
  static std::string CarrierLost() { return std::string("\xFF\x00", 2); }
  static std::string LineBreak() { return "\xFF\x07\xFF\x03"; }
  // Appends the data bytes to out, FF doubled.
  static void Data(std::string_view bytes, std::string& out);
  // The same with the line's breaks among them: LineBreak before the byte at each place
  // given (in order; the size of bytes for a break after the last).
  static void Data(std::string_view bytes, std::span<const std::size_t> breaksAt,
                   std::string& out);
};

class NullModemDecoder {
 public:
  // Appends the data bytes in `bytes` to out and reports the control bytes' meaning.
  NullModemEvents Decode(std::string_view bytes, std::string& out);

  bool Dtr() const { return dtr_; }

 private:
  bool escaped_ = false;  // the last buffer ended in an FF
  bool dtr_ = false;      // as the DOS side last set it; off until it says otherwise
  bool break_ = false;
};

}  // namespace tw::twline
