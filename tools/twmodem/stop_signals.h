// SIGINT and SIGTERM as a descriptor for the poll loop (blocked, so they wait there to be
// read), and SIGPIPE ignored: a write to a closed connection fails instead of killing us.
#pragma once

#include <optional>
#include <string>

namespace tw::twmodem {

// The signalfd, or -1 with the reason.
int OpenStopSignals(std::string* why);
// The signal waiting on the descriptor, if one is.
std::optional<unsigned> TakeStopSignal(int fd);

}  // namespace tw::twmodem
