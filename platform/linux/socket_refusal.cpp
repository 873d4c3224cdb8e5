/*
 * Builds the explanation for a refused socket connect. SocketPermissionReason joins the error
 * text, what stat tells of the socket, the identity from RunningAs and a remedy. Ids become names
 * through the user and group databases.
 */
#include "platform/linux/socket_refusal.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace tw::linux_platform {

namespace {

std::string UserName(uid_t uid) {
  // The strings p points to live here, so the name is copied out before it goes; an unknown uid,
  // or an entry too big for it, yields the number.
  std::vector<char> buffer(4096);
  passwd p{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &p, buffer.data(), buffer.size(), &found) == 0 && found) return found->pw_name;
  return std::to_string(uid);
}

std::string GroupName(gid_t gid) {
  std::vector<char> buffer(4096);
  group g{};
  group* found = nullptr;
  if (getgrgid_r(gid, &g, buffer.data(), buffer.size(), &found) == 0 && found) return found->gr_name;
  return std::to_string(gid);
}

char TypeLetter(unsigned mode) {
  switch (mode & S_IFMT) {
    case S_IFSOCK: return 's';
    case S_IFDIR: return 'd';
    case S_IFLNK: return 'l';
    case S_IFCHR: return 'c';
    case S_IFIFO: return 'p';
    case S_IFREG: return '-';
    default: return '?';
  }
}

}  // namespace

std::string ModeOwnerGroup(unsigned mode, unsigned uid, unsigned gid) {
  std::string text(1, TypeLetter(mode));
  const char* letters = "rwxrwxrwx";
  // Starts at the owner's read bit and shifts right: 0750 gives "rwxr-x---".
  for (int bit = 0; bit < 9; ++bit) text += (mode & (0400u >> bit)) ? letters[bit] : '-';
  return text + " " + UserName(uid) + " " + GroupName(gid);
}

std::string RunningAs() {
  std::string text = UserName(geteuid()) + " (groups " + GroupName(getegid());
  // Size zero asks only for the count; if the second call returns a different one, the
  // supplementary groups are left out.
  const int count = getgroups(0, nullptr);
  std::vector<gid_t> groups(count > 0 ? static_cast<std::size_t>(count) : 0);
  if (count > 0 && getgroups(count, groups.data()) == count)
    for (const gid_t g : groups)
      if (g != getegid()) text += ", " + GroupName(g);
  return text + ")";
}

std::string SocketPermissionReason(const std::string& path, int error) {
  std::string text = path + ": the modem's socket does not let this user in (" +
                     std::strerror(error) + "): ";
  struct stat st {};
  // stat needs search permission on the path's directories but none on the socket, so a socket
  // that refuses us can still be described.
  if (stat(path.c_str(), &st) == 0)
    text += "it is " + ModeOwnerGroup(st.st_mode, st.st_uid, st.st_gid) + ", ";
  else
    text += "its directory cannot be searched, ";
  return text + "the switch runs as " + RunningAs() +
         "; give it a group of this user's (twmodem --socket-group " + GroupName(getegid()) +
         " --socket-mode 0660) or run twmodem as " + UserName(geteuid());
}

}  // namespace tw::linux_platform
