// A TCP connection to a serial server on the network, made within a time limit: the name
// lookup and the connect together never take longer, however the network misbehaves (a
// host that drops packets, a resolver that does not answer). Each address the name has is
// tried in turn while time is left. The socket comes back non-blocking, close-on-exec, with
// TCP_NODELAY, so each byte of a modem dialogue leaves at once instead of waiting for the
// next one.
#pragma once

#include <chrono>
#include <string>

namespace tw::linux_platform {

// The connected socket, or -1 with the reason (plain text, naming host and port) in *why.
int ConnectTcp(const std::string& host, int port, std::chrono::milliseconds limit,
               std::string* why);

}  // namespace tw::linux_platform
