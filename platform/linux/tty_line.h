// A serial tty as the switch's line. See tty_line.cpp for what open and close do to the port.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/line.h"
#include "platform/linux/line_backends.h"

namespace tw::linux_platform {

// OpenTtyLine with the UUCP lock looked for in the given directories (tests use their own).
std::unique_ptr<LineBackend> OpenTtyLineLockedIn(const std::string& path,
                                                 const std::vector<std::string>& lockDirectories,
                                                 std::string* why, SharedUucpLock* keep = nullptr,
                                                 SharedTtyModes* firstModes = nullptr);

}  // namespace tw::linux_platform
