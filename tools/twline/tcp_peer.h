// Who is at the other end of a TCP connection on this machine. The kernel lists every TCP
// socket in /proc/net/tcp and /proc/net/tcp6 with its two addresses, its owner's uid and its
// inode; a process holds a socket when one of /proc/PID/fd links to "socket:[INODE]". So the
// far end of a loopback connection is the socket whose local and remote addresses are ours
// swapped, and it belongs to the command twline started when that command, or a process it
// started, holds it. A connection still waiting in a listener's queue has no inode yet: its
// listener is the one that will take it, so its holder answers for it.
#pragma once

#include <sys/types.h>

#include <string>

namespace tw::twline {

// Whom the far end must belong to: the command's process or one of its descendants when
// there is a command (pid > 0), else a process of uid (twline's own) or of root.
struct PeerRule {
  pid_t command = -1;
  uid_t uid = 0;
};

// True when the far end of the connected socket fd keeps the rule; false with who it is
// (for the log) in *who. A socket that is no TCP connection on loopback never keeps it.
bool FarEndKeepsRule(int fd, const PeerRule& rule, std::string* who);

// True when every address of host is a loopback address (127.0.0.0/8, ::1); else false with
// the reason.
bool LoopbackOnly(const std::string& host, std::string* why);

}  // namespace tw::twline
