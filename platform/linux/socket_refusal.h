// Why a unix socket refused us, in words a sysop can act on. A socket that we may not
// connect to is answering all the same: the reason names the socket's owner, group and mode,
// the user and groups we run as, and the modem's options that let us in.
#pragma once

#include <string>

namespace tw::linux_platform {

// "srwxr-x--- root tarnwick": the mode as ls shows it, the owner and the group.
std::string ModeOwnerGroup(unsigned mode, unsigned uid, unsigned gid);
// "tarnwick (groups tarnwick, dialout)": whom this process runs as.
std::string RunningAs();

// The reason for a connect to path that failed with error EACCES or EPERM.
std::string SocketPermissionReason(const std::string& path, int error);

}  // namespace tw::linux_platform
