// Which line COMn is: ./COMn in the current directory (a tty device, a link to one, or a
// unix socket that speaks RFC 2217), else the machine's own /dev/ttyS<n-1>.
#include <sys/stat.h>

#include <string>

#include "platform/linux/linux_platform.h"
#include "platform/linux/line_backends.h"

namespace tw::linux_platform {

std::unique_ptr<LineBackend> LinuxLineOpener::Open(int portNumber, std::string* why) {
  if (portNumber < 1 || portNumber > 4) {
    if (why) *why = "no such port";
    return nullptr;
  }
  const std::string local = "./COM" + std::to_string(portNumber);
  struct stat st {};
  std::string path = "/dev/ttyS" + std::to_string(portNumber - 1);
  if (::stat(local.c_str(), &st) == 0) {
    if (S_ISSOCK(st.st_mode)) return OpenRfc2217Line(local, waiter_, why);
    path = local;
  }
  return OpenTtyLine(path, waiter_, why);
}

}  // namespace tw::linux_platform
