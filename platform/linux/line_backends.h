// The line backends of a Linux machine.
#pragma once

#include <memory>
#include <string>

#include "platform/line.h"
#include "platform/platform.h"

namespace tw::linux_platform {

class UucpLock;
// A port's UUCP lock, shared between the tty backends opened on it and whoever keeps the port
// claimed across them (the line opener, while a lost line is away); it goes with its last holder.
using SharedUucpLock = std::shared_ptr<UucpLock>;

// The modes (speed, character format, flow control) a tty's first open found, kept by whoever
// opens it again after a loss: a device plugged in again comes up at its driver's defaults,
// and the line must come back as the sysop set it.
struct TtyModes;
using SharedTtyModes = std::shared_ptr<const TtyModes>;

// A serial tty (or a link to one) through termios; null with the reason when it cannot be had.
// With keep, a lock already in *keep is used as held, and a lock taken is also left there.
// With firstModes, modes already there are set on the line in place of those found (and
// put back at close); else the modes found are left there.
std::unique_ptr<LineBackend> OpenTtyLine(const std::string& path, std::string* why,
                                         SharedUucpLock* keep = nullptr,
                                         SharedTtyModes* firstModes = nullptr);

// A unix-domain socket whose far end speaks Telnet Com Port Control (RFC 2217).
std::unique_ptr<LineBackend> OpenRfc2217Line(const std::string& path,
                                             std::string* why);

// The same over TCP, to a serial server on the network (ser2net, a terminal server).
std::unique_ptr<LineBackend> OpenRfc2217TcpLine(const std::string& host, int port,
                                                std::string* why);

}  // namespace tw::linux_platform
