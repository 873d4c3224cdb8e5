// TextToNumber against a second, slow reading of its rule: the text is split into blanks,
// sign, base mark and digits by hand; the range test compares digit strings (no arithmetic
// that could overflow), and the low 16 bits are taken digit by digit modulo 65536. The two
// must agree on every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "config/text_to_number.h"

namespace {

int DigitOf(char c, int base) {
  static const std::string kDigits = "0123456789abcdef";
  const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  const auto at = kDigits.find(lower);
  if (at == std::string::npos || static_cast<int>(at) >= base) return -1;
  return static_cast<int>(at);
}

// Longer strings are larger; equal lengths compare as text.
bool NotAbove(const std::string& digits, const std::string& limit) {
  return digits.size() != limit.size() ? digits.size() < limit.size() : digits <= limit;
}

std::int16_t Reference(std::string_view text) {
  std::string rest(text);
  rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size()
                                                                  : rest.find_first_not_of(' '));
  bool negative = false;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.erase(0, 1);
  }
  int base = 10;
  if (!rest.empty() && rest[0] == '$') {
    base = 16;
    rest.erase(0, 1);
  }
  if (rest.empty()) return 0;
  std::string digits;
  for (char c : rest) {
    const int d = DigitOf(c, base);
    if (d < 0) return 0;
    digits += "0123456789abcdef"[d];
  }
  digits.erase(0, digits.find_first_not_of('0') == std::string::npos ? digits.size() - 1
                                                                      : digits.find_first_not_of('0'));
  // Signed 32-bit: up to 2147483647, down to -2147483648.
  const std::string limit = base == 10 ? (negative ? "2147483648" : "2147483647")
                                       : (negative ? "80000000" : "7fffffff");
  if (!NotAbove(digits, limit)) return 0;
  unsigned low = 0;
  for (char c : digits) low = (low * static_cast<unsigned>(base) + static_cast<unsigned>(DigitOf(c, base))) % 65536;
  if (negative) low = (65536 - low) % 65536;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(low));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (tw::TextToNumber(text) != Reference(text)) std::abort();
  return 0;
}
