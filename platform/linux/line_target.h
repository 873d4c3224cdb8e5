// Which line COMn is, found once. ./COMn in the current directory is the line when it exists
// at all: a tty device, a link to one, a unix socket that speaks RFC 2217, or a small text
// file naming an RFC 2217 server on the network (platform/remote_line_address.h). A link is
// its target and no other: a dangling one is an error that names the target. Only when
// ./COMn does not exist is the machine's own /dev/ttyS<n-1> used.
// Resolving and opening are apart so that a line that went away is opened again as the
// same target, never re-resolved to another port.
#pragma once

#include <memory>
#include <string>

#include "platform/line.h"
#include "platform/linux/line_backends.h"

namespace tw::linux_platform {

struct LineTarget {
  enum class Kind { Tty, UnixSocket, Tcp } kind = Kind::Tty;
  std::string path;  // the tty device (or link), the socket, or the address file
  std::string host;  // Tcp: the server, as the address file names it
  int port = 0;      // Tcp: its port
};

// Finds COMn's target. False with the reason in *why when there is none.
bool ResolveLine(int portNumber, LineTarget* target, std::string* why);

// The target a path names, judged as ./COMn is: a unix socket, an address file, else a tty
// device (or a link to one). False with the reason when nothing is there, or the file is no
// address file.
bool ResolveLinePath(const std::string& path, LineTarget* target, std::string* why);

// Opens a resolved target; null with the reason when it cannot be had now. With keep, a tty's
// lock is kept there too, so it outlives the line (see OpenTtyLine).
// With firstModes, a tty opened again gets the modes its first open found (see OpenTtyLine).
std::unique_ptr<LineBackend> OpenLineTarget(const LineTarget& target, std::string* why,
                                            SharedUucpLock* keep = nullptr,
                                            SharedTtyModes* firstModes = nullptr);

}  // namespace tw::linux_platform
