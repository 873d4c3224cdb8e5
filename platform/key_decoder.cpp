#include "platform/key_decoder.h"

#include <array>

#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace tw {

namespace {

constexpr char kEsc = 0x1B;
constexpr std::uint8_t kScanCtrl2 = 0x03;

// Scan codes of the letter keys a..z, as the keyboard's rows lay them out.
constexpr std::array<std::uint8_t, 26> kLetterScan = {
    kScanAltA, kScanAltB, kScanAltC, kScanAltD, kScanAltE, kScanAltF, kScanAltG,
    kScanAltH, kScanAltI, kScanAltJ, kScanAltK, kScanAltL, kScanAltM, kScanAltN,
    kScanAltO, kScanAltP, kScanAltQ, kScanAltR, kScanAltS, kScanAltT, kScanAltU,
    kScanAltV, kScanAltW, kScanAltX, kScanAltY, kScanAltZ};

struct FinalKey {
  char final;
  std::uint8_t scan;
};

// CSI and SS3 sequences ending in a letter: cursor keys, Home, End, F1..F4.
constexpr FinalKey kLetterFinals[] = {
    {'A', kScanUp}, {'B', kScanDown}, {'C', kScanRight}, {'D', kScanLeft}, {'H', kScanHome},
    {'F', kScanEnd}, {'P', kScanF1},   {'Q', kScanF2},    {'R', kScanF3},   {'S', kScanF4},
    {'E', kScanPad5},
};

struct NumberKey {
  int number;
  std::uint8_t scan;
};

// CSI n ~ sequences (vt220 style).
constexpr NumberKey kTildeNumbers[] = {
    {1, kScanHome}, {2, kScanIns},  {3, kScanDel},  {4, kScanEnd},  {5, kScanPgUp},
    {6, kScanPgDn}, {7, kScanHome}, {8, kScanEnd},  {11, kScanF1},  {12, kScanF2},
    {13, kScanF3},  {14, kScanF4},  {15, kScanF5},  {17, kScanF6},  {18, kScanF7},
    {19, kScanF8},  {20, kScanF9},  {21, kScanF10}, {23, kScanF11}, {24, kScanF12},
};

// The Linux console's F1..F5: CSI [ A .. E.
constexpr FinalKey kLinuxConsoleF[] = {
    {'A', kScanF1}, {'B', kScanF2}, {'C', kScanF3}, {'D', kScanF4}, {'E', kScanF5},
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
  if (ch >= '1' && ch <= '9') return static_cast<std::uint8_t>(kScanAlt1 + (ch - '1'));
  if (ch == '0') return kScanAlt0;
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
