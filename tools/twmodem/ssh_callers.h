// The SSH callers: the front door on libssh's server, beside the TCP callers and into the
// same hunt group. Each connection is screened by the hunt as a TCP caller is (the address's
// call limit, the bound on callers screened at once) but qualifies only once an
// authenticated channel asks for a shell; his stream is then handed to the TCP callers as one
// end of a socket pair (TcpCallers::Adopt), so he rings, waits and hears BUSY by the same
// rule, and once answered his bytes pass 8-bit clean both ways with no telnet. The other end
// is relayed here to the channel: what the channel's window takes, read from the pair only
// while libssh has nothing waiting to go out, so a caller who stops reading holds the line
// back as a TCP caller does; from the caller, as much as the pair takes.
//
// Before a shell: a connection that has not sent its whole version line holds a descriptor
// (what it sent stays in the kernel) and no libssh session; 30 s to be authenticated and ask
// for the shell, 3 failed passwords, or the connection is closed. Until it is authenticated a
// session's requests are queued by libssh and taken here one at a time, so that a password is
// answered once its hash has been checked off the poll loop (PasswordChecks); a session
// whose check waits for room holds its one request and sends nothing more in. Anything but a session channel's pty, shell and window size is
// refused and said once a connection: exec, subsystems (sftp), port forwarding either way,
// agent and X11 forwarding, a second channel. The call ends as a telnet call does: the
// caller's end closes the pair; the line's end sends exit-status 0, EOF and close.
#pragma once

#include <libssh/libssh.h>
#include <libssh/server.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/twmodem/hunt.h"
#include "tools/twmodem/password_checks.h"
#include "tools/twmodem/poll_set.h"
#include "tools/twmodem/ssh_host_keys.h"
#include "tools/twmodem/ssh_users.h"
#include "tools/twmodem/tcp_callers.h"

namespace tw::twmodem {

struct SshRules {
  std::string bindAddress = "127.0.0.1";
  std::vector<std::string> hostKeyFiles;  // none: the key in keyDirectory, made if missing
  std::string keyDirectory = ".";
  std::string usersFile;                  // empty: any user, no password or any
  unsigned callsPerMinute = 0;            // for the log: the hunt keeps the limit
};

inline constexpr auto kSshAuthTime = std::chrono::seconds(30);
inline constexpr unsigned kSshPasswordTries = 3;

class SshCallers {
 public:
  SshCallers(Hunt& hunt, TcpCallers& callers);
  ~SshCallers();
  SshCallers(const SshCallers&) = delete;
  SshCallers& operator=(const SshCallers&) = delete;

  // Loads the keys (and the users) and listens; port as for TcpCallers::Listen. False with
  // the reason; *refused when a file was refused by the rules.
  bool Start(const SshRules& rules, std::uint16_t& port, std::string* why, bool* refused);
  const HostKeys& Keys() const { return keys_; }

  void AddTo(PollSet& set);
  // Deadlines passed, connections ended: swept.
  void Sweep(Time now);
  void CloseAll();
  // The hunt gave this caller's place to a newcomer before his shell: closed. False when the
  // caller is not one of these.
  bool Displace(Hunt::CallerKey key);

  struct Session;

 private:
  void Accept(Time now);
  void Service(Session& s, const PollSet::Ready& ready);
  void Pump(Session& s);
  void Continue(Session& s);
  void ServeAuth(Session& s);
  void BeforeAuth(Session& s, ssh_message m);
  void CheckPassword(Session& s);
  void TakeChecks();
  Session* ByTicket(std::uint64_t ticket);
  void StartCall(Session& s);
  void EndCall(Session& s);
  void Finish(Session& s, const char* why);

  Hunt& hunt_;
  TcpCallers& callers_;
  SshRules rules_;
  HostKeys keys_;
  std::optional<SshUsers> users_;
  PasswordChecks checks_;
  std::uint64_t nextTicket_ = 1;
  std::deque<std::uint64_t> waitingChecks_;  // sessions whose password waits for room, in turn
  ssh_bind bind_ = nullptr;
  int listener_ = -1;
  std::vector<std::unique_ptr<Session>> sessions_;
  std::optional<Time> acceptRest_;
  bool outOfDescriptors_ = false;
  std::string lastOverLimit_;
  friend struct SessionCallbacks;
};

}  // namespace tw::twmodem
