/*
 * Turns a dial string into a host and port, and reads the number list consulted on the way. Parse
 * stores the digits of each listed number beside a target that ParseDialTarget has accepted.
 * Resolve strips the dial prefix and suffix, then either looks the digits up or hands the text to
 * the same ParseDialTarget. Both sides reduce numbers through DigitsOf, which is why differently
 * punctuated forms match. Load or Parse has to run before Resolve can find a listed number.
 */
#include "tools/twmodem/phonebook.h"

#include <cctype>
#include <charconv>
#include <fstream>
#include <sstream>

namespace tw::twmodem {

namespace {

// The cast matters: std::isdigit is undefined for a negative value other than EOF, which a plain
// char above 127 may become.
bool IsDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

std::string DigitsOf(std::string_view text) {
  std::string digits;
  for (const char c : text)
    if (IsDigit(c)) digits += c;
  return digits;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// A dial string's number part: without the tone or pulse letter of ATDT or ATDP and the
// trailing ';'. Only one letter goes, so "ATDTtarget" dials "target".
std::string_view NumberPart(std::string_view dial) {
  dial = Trim(dial);
  if (!dial.empty() && std::string_view("TtPp").find(dial.front()) != std::string_view::npos)
    dial = Trim(dial.substr(1));
  while (!dial.empty() && (dial.back() == ';' || dial.back() == ' ')) dial.remove_suffix(1);
  return dial;
}

// Only the characters a telephone number may hold: digits and the dial modifiers.
bool IsTelephoneNumber(std::string_view text) {
  // At least one digit is required, so a text made of modifiers alone, such as "w", is tried as a
  // host name instead.
  if (DigitsOf(text).empty()) return false;
  for (const char c : text)
    if (!IsDigit(c) && std::string_view("-,() WwPpTt@!").find(c) == std::string_view::npos)
      return false;
  return true;
}

}  // namespace

std::optional<DialTarget> ParseDialTarget(std::string_view text) {
  text = Trim(text);
  DialTarget target;
  std::string_view portText;
  if (!text.empty() && text.front() == '[') {
    const std::size_t close = text.find(']');
    // close == 1 is "[]", a host with no text. For "[::1]:2324" close is 4, the host becomes "::1"
    // and ":2324" is left for the port.
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    target.host = std::string(text.substr(1, close - 1));
    const std::string_view after = text.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      portText = after.substr(1);
      if (portText.empty()) return std::nullopt;
    }
  } else {
    const std::size_t colon = text.find(':');
    if (colon != std::string_view::npos && text.find(':', colon + 1) != std::string_view::npos) {
      target.host = std::string(text);  // a bare IPv6 address: no port
    } else {
      target.host = std::string(text.substr(0, colon));
      if (colon != std::string_view::npos) {
        portText = text.substr(colon + 1);
        if (portText.empty()) return std::nullopt;
      }
    }
  }
  if (target.host.empty()) return std::nullopt;
  for (const char c : target.host)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != ':' && c != '_')
      return std::nullopt;
  if (!portText.empty()) {
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars stops at the first non-digit, so comparing end with the text's end rejects "23x".
    // Overflow shows up in ec, and the range check must precede the cast, which would turn 65559
    // into 23.
    if (ec != std::errc() || end != portText.data() + portText.size() || port == 0 || port > 65535)
      return std::nullopt;
    target.port = static_cast<std::uint16_t>(port);
  }
  return target;
}

bool Phonebook::Load(const std::string& path, std::string* why) {
  std::ifstream in(path);
  if (!in) {
    *why = path + ": cannot be read";
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  if (!Parse(text.str(), why)) {
    *why = path + ":" + *why;
    return false;
  }
  return true;
}

// Replaces the old entries and stops at the first bad line, keeping those read before it. Comment
// and blank lines are counted too, so the number reported matches the file.
bool Phonebook::Parse(std::string_view text, std::string* why) {
  entries_.clear();
  int lineNumber = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    ++lineNumber;
    if (line.empty() || line.front() == '#') continue;
    // The number ends at the first blank, so "0 00 02" can be dialled but has to be listed without
    // spaces, for example as "000-0-2".
    const std::size_t gap = line.find_first_of(" \t");
    const std::string_view number = line.substr(0, gap);
    const std::string_view address =
        gap == std::string_view::npos ? std::string_view{} : Trim(line.substr(gap));
    const std::string digits = DigitsOf(number);
    const auto target = ParseDialTarget(address);
    if (digits.empty() || !target) {
      *why = std::to_string(lineNumber) + ": not \"NUMBER HOST[:PORT]\": " + std::string(line);
      return false;
    }
    entries_.push_back({digits, *target});
  }
  return true;
}

std::optional<DialTarget> Phonebook::Resolve(std::string_view dialString) const {
  const std::string_view number = NumberPart(dialString);
  if (IsTelephoneNumber(number)) {
    const std::string digits = DigitsOf(number);
    // "T000-0-2" arrives here as "00002". The scan goes in file order, so the first of two entries
    // with equal digits wins.
    for (const Entry& e : entries_)
      if (e.digits == digits) return e.target;
    // A telephone number nobody listed may still be an address (127.0.0.1 has dots, so it
    // is no telephone number); a plain one reaches nobody.
    return std::nullopt;
  }
  return ParseDialTarget(number);
}

}  // namespace tw::twmodem
