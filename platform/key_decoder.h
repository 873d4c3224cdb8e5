// Terminal input to PC keys. Bytes from the terminal go in; the PC keyboard's bytes come
// out: an ordinary key as its CP437 character, an extended key as 0 followed by its scan
// code. Escape sequences are parsed by their grammar (CSI and SS3) and looked up in tables;
// an unknown sequence is swallowed whole rather than leaking as typed characters. Alt is
// an ESC prefix or the meta bit. A lone ESC becomes the Esc key when Timeout() says no
// more bytes followed it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

namespace tw {

class KeyDecoder {
 public:
  void Feed(std::string_view bytes);
  // No byte came for a while: whatever prefix is held stands for itself (ESC, Alt-[ ...).
  void Timeout();
  // An incomplete sequence is held, so the caller should call Timeout() if nothing follows.
  bool Pending() const { return !held_.empty(); }

  bool HasKey() const { return !keys_.empty(); }
  std::uint8_t TakeKey() {
    const std::uint8_t b = keys_.front();
    keys_.pop_front();
    return b;
  }

 private:
  void Decode(bool final);
  // Tries to decode the front of held_; returns bytes consumed, 0 when more are needed.
  std::size_t DecodeOne(bool final);
  void Ordinary(std::uint8_t ch) { keys_.push_back(ch); }
  void Extended(std::uint8_t scan) {
    keys_.push_back(0);
    keys_.push_back(scan);
  }

  std::string held_;
  std::deque<std::uint8_t> keys_;
};

// The scan code of Alt with a letter or digit, or 0.
std::uint8_t AltScanCode(char ch);

}  // namespace tw
