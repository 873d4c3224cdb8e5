// Placeholder backends until the tty and RFC 2217 lines are in: every open fails plainly.
#include "platform/linux/line_backends.h"

namespace tw::linux_platform {

std::unique_ptr<LineBackend> OpenTtyLine(const std::string& path, InputWaiter&, std::string* why) {
  if (why) *why = path + ": serial lines are not available in this build";
  return nullptr;
}

std::unique_ptr<LineBackend> OpenRfc2217Line(const std::string& path, InputWaiter&,
                                             std::string* why) {
  if (why) *why = path + ": RFC 2217 lines are not available in this build";
  return nullptr;
}

}  // namespace tw::linux_platform
