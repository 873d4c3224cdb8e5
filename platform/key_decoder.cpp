#include "platform/key_decoder.h"

#include <array>

#include "platform/cp437.h"

namespace tw {

namespace {

constexpr char kEsc = 0x1B;
constexpr std::uint8_t kScanCtrl2 = 0x03;

// Scan codes of the letter keys a..z, as the keyboard's rows lay them out.
constexpr std::array<std::uint8_t, 26> kLetterScan = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

struct FinalKey {
  char final;
  std::uint8_t scan;
};

// CSI and SS3 sequences ending in a letter: cursor keys, Home, End, F1..F4.
constexpr FinalKey kLetterFinals[] = {
    {'A', 0x48}, {'B', 0x50}, {'C', 0x4D}, {'D', 0x4B}, {'H', 0x47}, {'F', 0x4F},
    {'P', 0x3B}, {'Q', 0x3C}, {'R', 0x3D}, {'S', 0x3E}, {'E', 0x4C},
};

struct NumberKey {
  int number;
  std::uint8_t scan;
};

// CSI n ~ sequences (vt220 style).
constexpr NumberKey kTildeNumbers[] = {
    {1, 0x47},  {2, 0x52},  {3, 0x53},  {4, 0x4F},  {5, 0x49},  {6, 0x51},  {7, 0x47},
    {8, 0x4F},  {11, 0x3B}, {12, 0x3C}, {13, 0x3D}, {14, 0x3E}, {15, 0x3F}, {17, 0x40},
    {18, 0x41}, {19, 0x42}, {20, 0x43}, {21, 0x44}, {23, 0x85}, {24, 0x86},
};

// The Linux console's F1..F5: CSI [ A .. E.
constexpr FinalKey kLinuxConsoleF[] = {
    {'A', 0x3B}, {'B', 0x3C}, {'C', 0x3D}, {'D', 0x3E}, {'E', 0x3F},
};

template <typename Table, typename Key>
std::uint8_t Look(const Table& table, Key key) {
  for (const auto& row : table)
    if constexpr (std::is_same_v<Key, char>) {
      if (row.final == key) return row.scan;
    } else {
      if (row.number == key) return row.scan;
    }
  return 0;
}

// Length of a UTF-8 sequence from its lead byte, or 0 when it cannot lead one.
std::size_t Utf8Length(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return 2;
  if (b >= 0xE0 && b <= 0xEF) return 3;
  if (b >= 0xF0 && b <= 0xF4) return 4;
  return 0;
}

}  // namespace

std::uint8_t AltScanCode(char ch) {
  if (ch >= 'a' && ch <= 'z') return kLetterScan[ch - 'a'];
  if (ch >= 'A' && ch <= 'Z') return kLetterScan[ch - 'A'];
  if (ch >= '1' && ch <= '9') return static_cast<std::uint8_t>(0x78 + (ch - '1'));
  if (ch == '0') return 0x81;
  return 0;
}

void KeyDecoder::Feed(std::string_view bytes) {
  held_.append(bytes);
  Decode(false);
}

void KeyDecoder::Timeout() { Decode(true); }

void KeyDecoder::Decode(bool final) {
  while (!held_.empty()) {
    const std::size_t used = DecodeOne(final);
    if (used == 0) return;
    held_.erase(0, used);
  }
}

std::size_t KeyDecoder::DecodeOne(bool final) {
  const auto b0 = static_cast<unsigned char>(held_[0]);

  if (b0 == kEsc) {
    if (held_.size() == 1) {
      if (!final) return 0;
      Ordinary(27);
      return 1;
    }
    const char b1 = held_[1];
    if (b1 == '[' || b1 == 'O') {
      // CSI: parameters 0x30..0x3F, intermediates 0x20..0x2F, final 0x40..0x7E.
      // SS3: one final byte.
      std::size_t i = 2;
      if (b1 == '[' && i < held_.size() && held_[i] == '[') {  // Linux console F1..F5
        // ESC [ [ that nothing completed is dropped like any unfinished sequence: it has no
        // key of its own, and an extended key with scan code 0 would read as half a key.
        if (i + 1 >= held_.size()) return final ? held_.size() : 0;
        if (auto scan = Look(kLinuxConsoleF, held_[i + 1])) Extended(scan);
        return i + 2;
      }
      if (b1 == '[')
        while (i < held_.size() && held_[i] >= 0x20 && held_[i] <= 0x3F) ++i;
      if (i >= held_.size()) {
        if (!final) return 0;
        // An ESC [ or ESC O that nothing completed: Alt-[ is no key of ours; drop it.
        return held_.size();
      }
      const char fin = held_[i];
      const std::string params = held_.substr(2, i - 2);
      if (fin == '~') {
        int n = 0;
        for (char c : params) {
          if (c == ';') break;
          // A number past every table row stays past it: the terminal may send any length.
          if (c >= '0' && c <= '9' && n < 1000) n = n * 10 + (c - '0');
        }
        if (auto scan = Look(kTildeNumbers, n)) Extended(scan);
      } else if (auto scan = Look(kLetterFinals, fin)) {
        Extended(scan);
      }
      return i + 1;  // unknown sequences (mouse reports, focus events) are swallowed
    }
    // ESC + key: Alt with that key; ESC ESC is Esc.
    if (const auto scan = AltScanCode(b1)) {
      Extended(scan);
      return 2;
    }
    Ordinary(27);
    return 1;
  }

  if (b0 < 0x80) {
    // NUL (Ctrl-@, Ctrl-Space) is the PC's Ctrl-2: an ordinary key 0 would read as the
    // first half of an extended key and swallow the key after it.
    if (b0 == 0) Extended(kScanCtrl2);
    else if (b0 == '\n') Ordinary('\r');
    else if (b0 == 0x7F) Ordinary('\b');
    else Ordinary(b0);
    return 1;
  }

  // UTF-8 text typed at the terminal becomes its CP437 character; a byte that cannot start
  // UTF-8 with a letter in its low seven bits is a meta-bit Alt key.
  if (const std::size_t len = Utf8Length(b0)) {
    if (held_.size() < len) {
      if (!final) return 0;
    } else {
      bool valid = true;
      for (std::size_t k = 1; k < len; ++k)
        valid = valid && (static_cast<unsigned char>(held_[k]) & 0xC0) == 0x80;
      if (valid) {
        const std::string ch = Utf8ToCp437(std::string_view(held_).substr(0, len));
        Ordinary(static_cast<std::uint8_t>(ch.empty() ? '?' : ch[0]));
        return len;
      }
    }
  }
  if (const auto scan = AltScanCode(static_cast<char>(b0 & 0x7F))) {
    Extended(scan);
    return 1;
  }
  Ordinary('?');
  return 1;
}

}  // namespace tw
