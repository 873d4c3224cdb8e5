/*
 * Works out who may connect to a unix socket and makes a listening one that has its group and mode
 * from the moment its name appears. ParseSocketMode and ResolveSocketAccess only work out values;
 * BindWithAccess takes an unbound descriptor through bind, group, mode, listen and rename, and
 * that order matters. When a step fails it removes the private directory again and leaves fd open
 * for its caller to close.
 */
#include "tools/twmodem/socket_access.h"

#include <fcntl.h>
#include <grp.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

namespace tw::twmodem {

namespace {

// errno is read at the call unless a saved value is passed, which is needed once other calls have
// come between the failure and the message.
std::string Failed(const std::string& what, int error = errno) {
  return what + ": " + std::strerror(error);
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string GroupName(gid_t gid) {
  std::vector<char> buffer(4096);
  group g{};
  group* found = nullptr;
  if (getgrgid_r(gid, &g, buffer.data(), buffer.size(), &found) == 0 && found)
    return found->gr_name;
  return std::to_string(gid);
}

// Removes the socket and the private directory it was bound in.
void Discard(int dir, const std::string& dirPath) {
  unlinkat(dir, "s", 0);
  close(dir);
  rmdir(dirPath.c_str());
}

}  // namespace

std::optional<mode_t> ParseSocketMode(const std::string& text) {
  unsigned value = 0;
  if (text.empty() || text.size() > 4) return std::nullopt;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 8);
  // A digit 8 or 9 stops the parse before the end, and 1777 parses but exceeds 0777; both are
  // refused.
  if (ec != std::errc() || end != text.data() + text.size() || value > 0777) return std::nullopt;
  return static_cast<mode_t>(value);
}

bool ResolveSocketAccess(const SocketAccessOptions& options, SocketAccess* access,
                         std::string* why) {
  *access = {};
  if (options.mode) access->mode = *options.mode;
  if (options.group.empty()) return true;
  access->groupGiven = true;
  std::vector<char> buffer(4096);
  group g{};
  group* found = nullptr;
  if (getgrnam_r(options.group.c_str(), &g, buffer.data(), buffer.size(), &found) == 0 && found) {
    access->group = found->gr_gid;
    return true;
  }
  // The name was tried first, so a group whose name is all digits wins over the number. A number
  // needs no entry in the group database.
  gid_t number = 0;
  const std::string& t = options.group;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), number);
  if (ec == std::errc() && end == t.data() + t.size()) {
    access->group = number;
    return true;
  }
  *why = "--socket-group: no group '" + options.group + "'";
  return false;
}

bool BindWithAccess(int fd, const std::string& path, const SocketAccess& access,
                    std::string* why, std::string* note) {
  const std::string parent = DirectoryOf(path);
  struct stat parentStat {};
  if (stat(parent.c_str(), &parentStat) != 0) {
    *why = Failed(parent);
    return false;
  }
  std::string dirPath = (parent == "/" ? "" : parent) + "/.twmodem-XXXXXX";
  if (!mkdtemp(dirPath.data())) {
    *why = Failed("making a private directory in " + parent);
    return false;
  }
  const int dir = open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) {
    *why = Failed(dirPath);
    rmdir(dirPath.c_str());
    return false;
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string bound = dirPath + "/s";
  // The temporary name has to fit: it adds 18 characters to the parent, so with the 108 bytes of
  // sun_path on Linux a parent of 89 characters fits with the final null and one of 90 does not,
  // however short the line's own name is.
  if (bound.size() >= sizeof addr.sun_path) {
    *why = path + ": path too long for a unix socket";
    Discard(dir, dirPath);
    return false;
  }
  std::memcpy(addr.sun_path, bound.c_str(), bound.size() + 1);
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    *why = Failed(path);
    close(dir);
    rmdir(dirPath.c_str());
    return false;
  }
  const gid_t gid = access.group.value_or(parentStat.st_gid);
  if (fchownat(dir, "s", static_cast<uid_t>(-1), gid, AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    if (access.groupGiven) {
      *why = Failed(path + ": cannot give the socket the group " + GroupName(gid), error);
      Discard(dir, dirPath);
      return false;
    }
    *note = path + ": the socket keeps the group " + GroupName(getegid()) + ", not " +
            GroupName(gid) + " (" + std::strerror(error) + "); see --socket-group";
  }
  // Listening starts before the rename: ListenUnix takes a socket that refuses a connection for
  // stale and unlinks it, so a name visible earlier could be taken away by another modem starting
  // up.
  if (fchmodat(dir, "s", access.mode, 0) != 0 || listen(fd, 4) != 0) {
    *why = Failed(path);
    Discard(dir, dirPath);
    return false;
  }
  const int parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int moved = parentFd < 0 ? -1
                                 : renameat2(dir, "s", parentFd, NameOf(path).c_str(),
                                             RENAME_NOREPLACE);
  // Saved before close can change it; it comes from open when the parent could not be opened, else
  // from the rename.
  const int error = errno;
  if (parentFd >= 0) close(parentFd);
  if (moved != 0) {
    *why = error == EEXIST ? path + ": another modem is serving this line"
                           : Failed(path, error);
    Discard(dir, dirPath);
    return false;
  }
  close(dir);
  rmdir(dirPath.c_str());
  return true;
}

}  // namespace tw::twmodem
