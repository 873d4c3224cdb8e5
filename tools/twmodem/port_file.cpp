/*
 * Publishes a port number by writing a temporary file beside the target and renaming it into
 * place; a failure on the way removes the temporary file.
 */
#include "tools/twmodem/port_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tw::twmodem {

bool WritePortFile(const std::string& path, std::uint16_t port, std::string* why) {
  std::string name = path + ".XXXXXX";
  std::vector<char> temp(name.begin(), name.end());
  temp.push_back('\0');
  // mkostemp overwrites the trailing X's with the name it picked, hence the writable,
  // null-terminated copy.
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) {
    *why = path + ": cannot make a temporary file beside it: " + std::strerror(errno);
    return false;
  }
  const std::string text = std::to_string(port) + "\n";
  // The temporary file starts out readable by its owner alone.
  bool ok = fchmod(fd, 0644) == 0 &&
            write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const int err = errno;
  ok = close(fd) == 0 && ok;
  if (ok && rename(temp.data(), path.c_str()) == 0) return true;
  *why = path + ": " + std::strerror(ok ? errno : err);
  unlink(temp.data());
  return false;
}

}  // namespace tw::twmodem
