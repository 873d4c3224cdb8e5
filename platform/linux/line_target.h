// Which line COMn is, found once: ./COMn in the current directory (a tty device, a link to
// one, or a unix socket that speaks RFC 2217), else the machine's own /dev/ttyS<n-1>.
// Resolving and opening are apart so that a line that went away is opened again as the
// same target, never re-resolved to another port.
#pragma once

#include <memory>
#include <string>

#include "platform/line.h"

namespace tw::linux_platform {

struct LineTarget {
  enum class Kind { Tty, UnixSocket } kind = Kind::Tty;
  std::string path;  // the tty device (or link) or the socket
};

// Finds COMn's target. False with the reason in *why when there is none.
bool ResolveLine(int portNumber, LineTarget* target, std::string* why);

// Opens a resolved target; null with the reason when it cannot be had now.
std::unique_ptr<LineBackend> OpenLineTarget(const LineTarget& target, std::string* why);

}  // namespace tw::linux_platform
