/*
 * Asks the kernel which process is at the far end of a unix socket, and words the refusal that
 * names that process by number and by its name in /proc. A process that cannot be told or read
 * still yields a complete notice, with "?" for its name.
 */
#include "tools/twmodem/line_holder.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace tw::twmodem {

namespace {

// /proc/PID/comm: at most 15 characters and a newline.
std::string ProcessName(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/comm";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "?";
  char buf[64];
  const ssize_t n = read(fd, buf, sizeof buf);
  close(fd);
  if (n <= 0) return "?";
  std::string name(buf, static_cast<std::size_t>(n));
  while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
  for (char& c : name)
    if (static_cast<unsigned char>(c) < 0x20) c = '?';  // one line, whatever it is called
  return name.empty() ? "?" : name;
}

}  // namespace

pid_t PeerPid(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  // The 0 returned on failure is what HeldNotice tests for, so it never looks up /proc/0.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return 0;
  return cred.pid;
}

std::string HeldNotice(pid_t holder) {
  return "BUSY: the line is held by " + std::to_string(holder) + " (" +
         (holder > 0 ? ProcessName(holder) : std::string("?")) + ")\r\n";
}

}  // namespace tw::twmodem
