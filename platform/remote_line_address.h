// The address file of a line on a remote serial server: ./COMn may be a small text file that
// names the server instead of being the port, e.g.
//
//     # the modem on the terminal server in the hall
//     rfc2217://ts1.example.net:7001
//
// One address, rfc2217://HOST:PORT, where HOST is a name, an IPv4 address or an IPv6 address
// in brackets and PORT is 1..65535. Everything from '#' to the end of a line is a comment;
// blank lines and the spaces around an address mean nothing. Anything else in the file is an
// error whose text says which line it is, what was expected there and what is wrong with it,
// so a sysop can mend it; it never quotes the file.
// The reader is text only (the file is read elsewhere), so any bytes can be tried on it.
#pragma once

#include <string>
#include <string_view>

namespace tw {

struct RemoteLineAddress {
  std::string host;  // as written, without the brackets of an IPv6 address
  int port = 0;
  bool operator==(const RemoteLineAddress&) const = default;
};

// The longest address file worth reading; a longer file is not one.
inline constexpr std::size_t kMaxRemoteLineFile = 4096;

// True with the address; false with the reason in *why (plain ASCII, one line).
bool ParseRemoteLineFile(std::string_view text, RemoteLineAddress* address, std::string* why);

// The address as the file writes it (IPv6 in brackets).
std::string RemoteLineUrl(const RemoteLineAddress& address);

}  // namespace tw
