/*
 * Decides whether the far end of a connected socket belongs to a given command's processes or to
 * an accepted user. The socket's two addresses are brought to one common form and looked up,
 * swapped, in the kernel's TCP tables; the row found gives an inode and a uid. With a command, the
 * inode is then sought among the open descriptors of its process tree; without one, the uid
 * decides. The tables and the process tree are read afresh on each look, and nothing is kept
 * between calls. A separate check resolves a host name and accepts it only if it stays on
 * loopback.
 */
#include "tools/twline/tcp_peer.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <unordered_map>
#include <vector>

namespace tw::twline {

namespace {

using namespace std::chrono_literals;

// An address as IPv6 (IPv4 mapped into it) and a port, so both tables compare alike.
struct End {
  std::array<std::uint8_t, 16> address{};
  unsigned port = 0;
  bool operator==(const End&) const = default;
};

// One row of a kernel table. An inode of 0 means no process holds the socket yet or any longer, so
// Answering does not take such a row as the far end.
struct Entry {
  End local, remote;
  unsigned state = 0;
  uid_t uid = 0;
  unsigned long inode = 0;
};

constexpr unsigned kListening = 0x0A;

End Mapped(const std::uint8_t v4[4], unsigned port) {
  End e;
  e.address[10] = e.address[11] = 0xFF;
  std::memcpy(&e.address[12], v4, 4);
  e.port = port;
  return e;
}

// Ports are turned to host order here because ParseEnd reads them as plain numbers; otherwise no
// socket would match its row. Families other than IPv4 and IPv6 give nullopt, which callers treat
// as not loopback.
std::optional<End> FromSockaddr(const sockaddr_storage& s) {
  if (s.ss_family == AF_INET) {
    const auto& in = reinterpret_cast<const sockaddr_in&>(s);
    return Mapped(reinterpret_cast<const std::uint8_t*>(&in.sin_addr), ntohs(in.sin_port));
  }
  if (s.ss_family == AF_INET6) {
    const auto& in6 = reinterpret_cast<const sockaddr_in6&>(s);
    End e;
    std::memcpy(e.address.data(), &in6.sin6_addr, 16);
    e.port = ntohs(in6.sin6_port);
    return e;
  }
  return std::nullopt;
}

bool IsWildcard(const End& e) {
  static const std::array<std::uint8_t, 16> any{};
  static const std::array<std::uint8_t, 16> anyV4{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
  return e.address == any || e.address == anyV4;
}

bool IsLoopback(const End& e) {
  static const std::array<std::uint8_t, 16> v6{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const bool mapped = e.address[10] == 0xFF && e.address[11] == 0xFF &&
                      std::all_of(e.address.begin(), e.address.begin() + 10,
                                  [](std::uint8_t b) { return b == 0; });
  return e.address == v6 || (mapped && e.address[12] == 127);
}

// "0100007F:1F90" (IPv4) or 32 hex digits and a port (IPv6): each 32-bit word as the
// kernel holds it, printed as a number.
std::optional<End> ParseEnd(const std::string& text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || (colon != 8 && colon != 32)) return std::nullopt;
  std::uint8_t raw[16];
  for (std::size_t w = 0; w < colon / 8; ++w) {
    const std::uint32_t word =
        static_cast<std::uint32_t>(std::stoul(text.substr(w * 8, 8), nullptr, 16));
    // Copying the word in the machine's own byte order undoes the kernel's printing: on a
    // little-endian machine 0100007F is stored as 7F 00 00 01, that is 127.0.0.1. The port needs
    // no such step: 1F90 is simply 8080.
    std::memcpy(raw + 4 * w, &word, 4);
  }
  const unsigned port = static_cast<unsigned>(std::stoul(text.substr(colon + 1), nullptr, 16));
  if (colon == 8) return Mapped(raw, port);
  End e;
  std::memcpy(e.address.data(), raw, 16);
  e.port = port;
  return e;
}

std::vector<Entry> TcpTable() {
  std::vector<Entry> entries;
  // A table that cannot be opened, such as tcp6 on a system without IPv6, just adds no rows.
  for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);  // the heading
    while (std::getline(file, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
      if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
            timeout >> inode)) {
        continue;
      }
      try {
        const auto l = ParseEnd(local), r = ParseEnd(remote);
        if (!l || !r) continue;
        // The state is hexadecimal like the addresses, but uid and inode are decimal. A number
        // stoul cannot read throws, and the row is skipped.
        entries.push_back({*l, *r, static_cast<unsigned>(std::stoul(state, nullptr, 16)),
                           static_cast<uid_t>(std::stoul(uid)), std::stoul(inode)});
      } catch (const std::exception&) {
        continue;  // a line of another shape: not ours to judge
      }
    }
  }
  return entries;
}

// The command and every process below it, from each process's parent in /proc/PID/stat.
std::vector<pid_t> Family(pid_t root) {
  std::unordered_map<pid_t, std::vector<pid_t>> children;
  if (DIR* proc = opendir("/proc")) {
    while (const dirent* e = readdir(proc)) {
      char* end = nullptr;
      const long pid = std::strtol(e->d_name, &end, 10);
      // Leaves out entries whose names are not plain numbers, such as "self" and "net".
      if (*end || pid <= 0) continue;
      std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
      std::string text;
      std::getline(stat, text);
      const std::size_t close = text.rfind(')');  // the name may hold anything, ')' too
      if (close == std::string::npos) continue;
      // State and parent follow the name: "12 (a) b) S 7" leaves "S 7", so process 12 is filed
      // under parent 7.
      std::istringstream rest(text.substr(close + 1));
      std::string state;
      long parent = 0;
      if (rest >> state >> parent) children[static_cast<pid_t>(parent)].push_back(pid);
    }
    closedir(proc);
  }
  std::vector<pid_t> family{root};
  // Goes by index because push_back grows the vector during the walk and could invalidate
  // iterators. Each child added is itself visited later, so grandchildren are reached as well.
  for (std::size_t i = 0; i < family.size(); ++i) {
    for (const pid_t child : children[family[i]]) family.push_back(child);
  }
  return family;
}

bool FamilyHolds(pid_t root, unsigned long inode) {
  const std::string want = "socket:[" + std::to_string(inode) + "]";
  for (const pid_t pid : Family(root)) {
    const std::string dir = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = opendir(dir.c_str());
    // A process that has ended, or whose descriptors may not be read, is passed over.
    if (!fds) continue;
    bool found = false;
    while (const dirent* e = readdir(fds)) {
      char target[64];
      // readlink adds no terminator, so the length comes from n. Entries that are not links, such
      // as "." and "..", give -1 and cannot match.
      const ssize_t n = readlink((dir + "/" + e->d_name).c_str(), target, sizeof target - 1);
      if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == want) {
        found = true;
        break;
      }
    }
    closedir(fds);
    if (found) return true;
  }
  return false;
}

std::string Named(const End& e) {
  char text[INET6_ADDRSTRLEN] = {};
  const bool mapped = e.address[10] == 0xFF && e.address[11] == 0xFF && e.address[0] == 0;
  if (mapped) inet_ntop(AF_INET, &e.address[12], text, sizeof text);
  else inet_ntop(AF_INET6, e.address.data(), text, sizeof text);
  return (mapped ? std::string(text) : "[" + std::string(text) + "]") + ":" +
         std::to_string(e.port);
}

// The sockets that answer for the far end: the far end itself once a process has it, else
// the listeners that will take it from their queue.
std::vector<Entry> Answering(const std::vector<Entry>& table, const End& mine, const End& theirs) {
  for (const Entry& e : table) {
    if (e.local == theirs && e.remote == mine && e.inode != 0) return {e};
  }
  std::vector<Entry> listeners;
  for (const Entry& e : table) {
    if (e.state == kListening && e.local.port == theirs.port &&
        (e.local.address == theirs.address || IsWildcard(e.local))) {
      listeners.push_back(e);
    }
  }
  return listeners;
}

}  // namespace

bool FarEndKeepsRule(int fd, const PeerRule& rule, std::string* who) {
  sockaddr_storage local{}, remote{};
  socklen_t localSize = sizeof local, remoteSize = sizeof remote;
  // getpeername fails when the other side has already gone, so this is reported as a refusal
  // rather than looked up.
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
      getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &remoteSize) != 0) {
    *who = std::string("a connection that went at once (") + std::strerror(errno) + ")";
    return false;
  }
  const auto mine = FromSockaddr(local), theirs = FromSockaddr(remote);
  if (!mine || !theirs || !IsLoopback(*theirs)) {
    *who = "a connection from beyond this machine";
    return false;
  }
  *who = Named(*theirs) + " (no socket of its own in /proc/net)";
  // The far end's process may be between taking the connection and holding it: a few looks.
  for (int look = 0; look < 10; ++look) {
    // Ten looks with nine pauses between them, so at most about 180 ms is slept before a refusal;
    // a match returns at once.
    if (look) std::this_thread::sleep_for(20ms);
    const std::vector<Entry> answering = Answering(TcpTable(), *mine, *theirs);
    for (const Entry& e : answering) {
      // With a command, only holding the socket counts, and the uid is not consulted, not even
      // root's.
      if (rule.command > 0 ? FamilyHolds(rule.command, e.inode)
                           : e.uid == rule.uid || e.uid == 0) {
        return true;
      }
    }
    // Replaces the "no socket" text once a row was found, so the log names the owner that failed
    // the rule.
    if (!answering.empty()) {
      *who = Named(*theirs) + " (a socket of uid " + std::to_string(answering.front().uid) + ")";
    }
  }
  return false;
}

bool LoopbackOnly(const std::string& host, std::string* why) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const int status = getaddrinfo(host.c_str(), nullptr, &hints, &found);
  if (status != 0) {
    *why = "cannot look up " + host + " (" + gai_strerror(status) + ")";
    return false;
  }
  bool loopback = true;
  for (addrinfo* a = found; a; a = a->ai_next) {
    sockaddr_storage s{};
    std::memcpy(&s, a->ai_addr, std::min<std::size_t>(a->ai_addrlen, sizeof s));
    const auto e = FromSockaddr(s);
    // One address outside loopback refuses the whole host, since a later connect or bind may use
    // whichever address the name gives.
    if (!e || !IsLoopback(*e)) loopback = false;
  }
  freeaddrinfo(found);
  if (!loopback) {
    *why = host + " is not this machine's loopback: the emulator's end is on 127.0.0.1 or ::1 "
           "only, where twline can tell who holds it";
  }
  return loopback;
}

}  // namespace tw::twline
