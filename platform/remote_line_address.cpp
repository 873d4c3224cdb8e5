// A line of the file is taken apart by hand: the grammar is small, and a hand-written reader
// says exactly what is wrong with a line where a pattern would only say "no match".
#include "platform/remote_line_address.h"

#include <cctype>

namespace tw {

namespace {

constexpr std::string_view kScheme = "rfc2217://";
constexpr std::size_t kMaxHost = 253;  // the longest DNS name

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  return true;
}

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
}

bool IsV6Char(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
}

// HOST:PORT after the scheme. Empty when good, else what is wrong with it.
std::string HostAndPort(std::string_view rest, RemoteLineAddress* address) {
  std::string_view host, port;
  if (!rest.empty() && rest.front() == '[') {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) return "an IPv6 address without its closing ']'";
    host = rest.substr(1, close - 1);
    if (host.empty()) return "an empty IPv6 address";
    for (char c : host)
      if (!IsV6Char(c)) return "an IPv6 address that is not one";
    rest.remove_prefix(close + 1);
    if (rest.empty() || rest.front() != ':') return "no :PORT after the host";
    port = rest.substr(1);
  } else {
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos) return "no :PORT after the host";
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    if (host.empty()) return "no host";
    for (char c : host)
      if (!IsNameChar(c)) return "a host name with a character no host name has";
  }
  if (host.size() > kMaxHost) return "a host name longer than any host name";
  if (port.empty()) return "no port after the ':'";
  long value = 0;
  for (char c : port) {
    if (!std::isdigit(static_cast<unsigned char>(c)))
      return "a port that is not a number (nothing may follow it)";
    value = value * 10 + (c - '0');
    if (value > 65535) break;
  }
  if (value < 1 || value > 65535) return "a port outside 1..65535";
  address->host = std::string(host);
  address->port = static_cast<int>(value);
  return {};
}

}  // namespace

bool ParseRemoteLineFile(std::string_view text, RemoteLineAddress* address, std::string* why) {
  const std::string expected = "expected rfc2217://HOST:PORT";
  auto fail = [&](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  RemoteLineAddress found;
  bool have = false;
  int number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    ++number;
    const auto end = text.find('\n', at);
    std::string_view line = text.substr(at, end == std::string_view::npos ? end : end - at);
    at = end == std::string_view::npos ? text.size() : end + 1;
    if (const auto hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    line = Trim(line);
    if (line.empty()) continue;
    // Nothing of the line itself is said: the file may be anything a link led to, and the
    // reason may be shown where others read it.
    const std::string where = "line " + std::to_string(number) + ": ";
    if (have) return fail(where + "expected nothing after the address, found another line");
    if (!StartsWithNoCase(line, kScheme))
      return fail(where + expected + ", found a line that does not begin with rfc2217://");
    const std::string wrong = HostAndPort(line.substr(kScheme.size()), &found);
    if (!wrong.empty()) return fail(where + expected + ", found " + wrong);
    have = true;
  }
  if (!have) return fail(expected + ", found no address");
  *address = found;
  return true;
}

std::string RemoteLineUrl(const RemoteLineAddress& address) {
  const bool v6 = address.host.find(':') != std::string::npos;
  return std::string(kScheme) + (v6 ? "[" + address.host + "]" : address.host) + ":" +
         std::to_string(address.port);
}

}  // namespace tw
