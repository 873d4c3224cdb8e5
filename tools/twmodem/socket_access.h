// Who may connect to a line's socket. The switch of a service node runs as the package's
// user, the modem perhaps as root: a socket made with the modem's own owner and umask would
// shut the switch out. So the socket gets a group and a mode of its own, set before its name
// appears where the switch looks:
//   - it is bound in a fresh directory beside the line's name (mkdtemp, mode 0700, ours), so
//     no other user can reach the name or swap it while we change it;
//   - its group and mode are set by name inside that directory (fchownat, fchmodat on the
//     directory's descriptor): a socket's mode cannot be set on its descriptor, and its
//     group is the creator's at bind;
//   - it is renamed to the line's name with RENAME_NOREPLACE, so a modem that started
//     meanwhile on the same line keeps its socket, and the directory is removed.
// The default group is the one of the directory the line is in (a node's directory belongs
// to the node's user and group), the default mode 0660; a modem that may not give the
// socket that group (not root, not a member) keeps its own and says so.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace tw::twmodem {

struct SocketAccessOptions {
  std::string group;              // empty: the group of the line's directory
  std::optional<mode_t> mode;     // none: 0660
};

// The mode named by text: octal digits (0660, 660), at most 0777.
std::optional<mode_t> ParseSocketMode(const std::string& text);

struct SocketAccess {
  std::optional<gid_t> group;  // none: the directory's
  bool groupGiven = false;     // given by the sysop: not getting it is an error
  mode_t mode = 0660;
};

// The options resolved: false, with why, for a group that does not exist.
bool ResolveSocketAccess(const SocketAccessOptions& options, SocketAccess* access,
                         std::string* why);

// Binds fd (a unix stream socket) to path with that access and listens. Returns false with
// why; note gets what the sysop should know (a group that could not be given).
bool BindWithAccess(int fd, const std::string& path, const SocketAccess& access,
                    std::string* why, std::string* note);

}  // namespace tw::twmodem
