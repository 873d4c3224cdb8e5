// Who holds a line: the process of its serial client, as the kernel tells it for a unix
// socket (SO_PEERCRED, taken when the client connects), named as /proc names it. A second
// client while the holder is connected is told so in one text line, before any telnet,
// and the connection is closed: "BUSY: the line is held by PID (NAME)" and CR LF, so a
// switch that opens the line can say who has it instead of waiting for an answer that
// never comes.
#pragma once

#include <sys/types.h>

#include <string>

namespace tw::twmodem {

// The process at the far end of a unix socket; 0 when it cannot be told.
pid_t PeerPid(int fd);

// The notice for a second client; NAME is "?" when the process is gone or unreadable.
std::string HeldNotice(pid_t holder);

}  // namespace tw::twmodem
