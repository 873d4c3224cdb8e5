// COMn for the switch: resolved once, then opened.
#include "platform/linux/line_target.h"

#include <sys/stat.h>

#include "platform/linux/line_backends.h"
#include "platform/linux/linux_platform.h"

namespace tw::linux_platform {

bool ResolveLine(int portNumber, LineTarget* target, std::string* why) {
  if (portNumber < 1 || portNumber > 4) {
    if (why) *why = "no such port";
    return false;
  }
  const std::string local = "./COM" + std::to_string(portNumber);
  struct stat st {};
  *target = LineTarget{LineTarget::Kind::Tty, "/dev/ttyS" + std::to_string(portNumber - 1)};
  if (::stat(local.c_str(), &st) == 0) {
    target->path = local;
    if (S_ISSOCK(st.st_mode)) target->kind = LineTarget::Kind::UnixSocket;
  }
  return true;
}

std::unique_ptr<LineBackend> OpenLineTarget(const LineTarget& target, std::string* why) {
  switch (target.kind) {
    case LineTarget::Kind::UnixSocket:
      return OpenRfc2217Line(target.path, why);
    case LineTarget::Kind::Tty:
      break;
  }
  return OpenTtyLine(target.path, why);
}

std::unique_ptr<LineBackend> LinuxLineOpener::Open(int portNumber, std::string* why) {
  LineTarget target;
  if (!ResolveLine(portNumber, &target, why)) return nullptr;
  return OpenLineTarget(target, why);
}

}  // namespace tw::linux_platform
