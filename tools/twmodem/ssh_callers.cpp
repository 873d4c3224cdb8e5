#include "tools/twmodem/ssh_callers.h"

#include <libssh/callbacks.h>
#include <libssh/server.h>
#include <malloc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/twmodem/log.h"
#include "tools/twmodem/sockets.h"

namespace tw::twmodem {

namespace {

constexpr int kAcceptsPerRound = 64;
constexpr auto kAcceptRest = std::chrono::milliseconds(100);
// The line's end has closed: what is still going out gets this long, then the connection goes.
constexpr auto kClosingTime = std::chrono::seconds(5);
constexpr std::size_t kRelayRead = 16 * 1024;
// Auth requests of any method one connection may make (an agent offers many keys).
constexpr unsigned kAuthRequests = 12;
// The kernel's buffer toward the line's end of the pair, modem-sized as for a TCP caller. The
// SSH connection's own is larger: each packet waits there for the caller's TCP, and at 64 KiB
// (a TCP caller's) the door would not carry 15 MiB/s; the caller's channel window, not this
// buffer, bounds what is on its way to him.
constexpr int kCallerSocketBuffer = 64 * 1024;
constexpr int kSshSocketBuffer = 256 * 1024;
// A client's version line is at most 255 bytes and its end: until then the connection gets
// no libssh session (libssh's costs some 13 KiB from the first byte it reads).
constexpr int kVersionLine = 256;
// A burst of closed sessions: the heap's free top goes back to the system.
constexpr std::size_t kTrimAfter = 64;

// What may be said once a connection.
enum Refusal : unsigned {
  kExec = 1, kSubsystem = 2, kLocalForward = 4, kRemoteForward = 8, kAgent = 16, kX11 = 32,
  kSecondChannel = 64, kOtherRequest = 128, kOtherChannel = 256,
};

// A user name as the log and the caller ID show it: printable, no spaces, bounded.
std::string CleanUser(const char* user) {
  std::string out;
  for (const char* c = user; c && *c && out.size() < 32; ++c) {
    const unsigned char u = static_cast<unsigned char>(*c);
    out += (u > ' ' && u < 0x7f) ? static_cast<char>(u) : '?';
  }
  return out.empty() ? "?" : out;
}

}  // namespace

struct SshCallers::Session {
  enum class Stage { Fresh, Kex, Auth, Call, Closing, Done };
  SshCallers* owner = nullptr;
  Hunt::CallerKey key = 0;
  std::string peer, address;
  int fd = -1;  // the connection: ours while Fresh, then libssh's
  ssh_session ssh = nullptr;
  ssh_event event = nullptr;
  ssh_channel channel = nullptr;
  Stage stage = Stage::Fresh;
  Time deadline{};
  std::string user;
  bool authenticated = false;
  bool shellAsked = false;
  bool cutOff = false;  // too many tries: closed after this round
  unsigned failures = 0, authRequests = 0;
  unsigned said = 0;  // Refusal bits logged
  ssh_message held = nullptr;  // a password request waiting for its check
  std::uint64_t ticket = 0;    // the check's
  bool callbacks = false;      // authenticated: libssh's callbacks take the requests
  bool windowSaid = false;
  int link = -1;      // our end of the pair to the line
  std::string toLine;
  std::string toCaller;  // read from the pair, not yet taken by the channel
  bool lineEnded = false;
  bool callerClosed = false;  // the caller closed the channel
  ssh_server_callbacks_struct serverCallbacks{};
  ssh_channel_callbacks_struct channelCallbacks{};

  std::string Name() const { return "SSH caller " + (user.empty() ? "" : user + "@") + peer; }
  void Refuse(unsigned what, const char* text) {
    if (said & what) return;
    said |= what;
    Log("%s: %s refused", Name().c_str(), text);
  }
};

struct SessionCallbacks {
  using Session = SshCallers::Session;
  static Session& Of(void* userdata) { return *static_cast<Session*>(userdata); }

  // The request is answered yes, and libssh's callbacks take the session's requests from now.
  static void Accepted(Session& s, ssh_message m) {
    s.user = CleanUser(ssh_message_auth_user(m));
    s.authenticated = true;
    ssh_message_auth_reply_success(m, 0);
    Log("%s: authenticated", s.Name().c_str());
  }
  static void Denied(Session& s, ssh_message m) {
    if (++s.authRequests >= kAuthRequests && !s.cutOff) {
      Log("SSH caller %s: %u attempts to authenticate, cut off", s.peer.c_str(), s.authRequests);
      s.cutOff = true;
    }
    ssh_message_reply_default(m);  // the failure, with the methods there are
  }
  static void WrongPassword(Session& s, ssh_message m) {
    ++s.failures;
    if (s.failures >= kSshPasswordTries) {
      Log("SSH caller %s: %u wrong passwords, cut off", s.peer.c_str(), s.failures);
      s.cutOff = true;
    }
    Denied(s, m);
  }
  static void UseCallbacks(Session& s) {
    ssh_callbacks_init(&s.serverCallbacks);
    s.serverCallbacks.userdata = &s;
    s.serverCallbacks.channel_open_request_session_function = OpenSession;
    ssh_set_server_callbacks(s.ssh, &s.serverCallbacks);
    ssh_set_message_callback(s.ssh, Message, &s);
    s.callbacks = true;
  }

  static ssh_channel OpenSession(ssh_session session, void* userdata) {
    Session& s = Of(userdata);
    if (s.channel) {
      s.Refuse(kSecondChannel, "a second channel");
      return nullptr;
    }
    ssh_channel channel = ssh_channel_new(session);
    if (channel) Watch(s, channel);
    return channel;
  }
  static void Watch(Session& s, ssh_channel channel) {
    s.channel = channel;
    ssh_callbacks_init(&s.channelCallbacks);
    s.channelCallbacks.userdata = &s;
    s.channelCallbacks.channel_pty_request_function = Pty;
    s.channelCallbacks.channel_shell_request_function = Shell;
    s.channelCallbacks.channel_pty_window_change_function = WindowChange;
    s.channelCallbacks.channel_exec_request_function = Exec;
    s.channelCallbacks.channel_subsystem_request_function = Subsystem;
    s.channelCallbacks.channel_env_request_function = Env;
    // Agent forwarding asks for no answer: the callback is where it is seen. X11 goes to
    // Message, which refuses it (its callback here would grant it).
    s.channelCallbacks.channel_auth_agent_req_function = Agent;
    s.channelCallbacks.channel_close_function = Closed;
    ssh_set_channel_callbacks(s.channel, &s.channelCallbacks);
  }
  static void Closed(ssh_session, ssh_channel, void* userdata) { Of(userdata).callerClosed = true; }
  static int Pty(ssh_session, ssh_channel, const char*, int, int, int, int, void*) { return 0; }
  static int Shell(ssh_session, ssh_channel, void* userdata) {
    Session& s = Of(userdata);
    if (s.shellAsked) return 1;
    s.shellAsked = true;
    return 0;
  }
  static int WindowChange(ssh_session, ssh_channel, int width, int height, int, int,
                          void* userdata) {
    Session& s = Of(userdata);
    if (!s.windowSaid) {
      s.windowSaid = true;
      Log("%s: window size %dx%d, not passed on (a line has none)", s.Name().c_str(), width,
          height);
    }
    return 0;
  }
  static int Exec(ssh_session, ssh_channel, const char*, void* userdata) {
    Of(userdata).Refuse(kExec, "a command (exec)");
    return 1;
  }
  static int Subsystem(ssh_session, ssh_channel, const char* name, void* userdata) {
    Session& s = Of(userdata);
    if (!(s.said & kSubsystem)) {
      s.said |= kSubsystem;
      Log("%s: the %s subsystem refused", s.Name().c_str(), CleanUser(name).c_str());
    }
    return 1;
  }
  static int Env(ssh_session, ssh_channel, const char*, const char*, void*) {
    return 1;  // LANG and the like: nothing for a line, and nothing to say
  }
  static void Agent(ssh_session, ssh_channel, void* userdata) {
    Of(userdata).Refuse(kAgent, "agent forwarding");
  }

  // What the callbacks above do not take: refused (libssh's default answer), and said.
  static int Message(ssh_session, ssh_message message, void* userdata) {
    Session& s = Of(userdata);
    const int type = ssh_message_type(message);
    const int sub = ssh_message_subtype(message);
    switch (type) {
      case SSH_REQUEST_AUTH:  // once authenticated: no more
        if (++s.authRequests >= kAuthRequests) s.cutOff = true;
        break;
      case SSH_REQUEST_CHANNEL_OPEN:
        if (sub == SSH_CHANNEL_DIRECT_TCPIP) s.Refuse(kLocalForward, "port forwarding (-L)");
        else if (sub == SSH_CHANNEL_X11) s.Refuse(kX11, "an X11 channel");
        else if (sub == SSH_CHANNEL_AUTH_AGENT) s.Refuse(kAgent, "an agent channel");
        else if (sub == SSH_CHANNEL_SESSION) s.Refuse(kSecondChannel, "a second channel");
        else s.Refuse(kOtherChannel, "a channel of another kind");
        break;
      case SSH_REQUEST_CHANNEL:
        if (sub == SSH_CHANNEL_REQUEST_EXEC) s.Refuse(kExec, "a command (exec)");
        else if (sub == SSH_CHANNEL_REQUEST_SUBSYSTEM) s.Refuse(kSubsystem, "a subsystem");
        else if (sub == SSH_CHANNEL_REQUEST_X11) s.Refuse(kX11, "X11 forwarding");
        else if (sub != SSH_CHANNEL_REQUEST_ENV) s.Refuse(kOtherRequest, "a channel request");
        break;
      case SSH_REQUEST_GLOBAL:
        if (sub == SSH_GLOBAL_REQUEST_TCPIP_FORWARD)
          s.Refuse(kRemoteForward, "remote port forwarding (-R)");
        break;
      default:
        break;  // the service request: libssh's default takes it
    }
    return 1;
  }
};

SshCallers::SshCallers(Hunt& hunt, TcpCallers& callers) : hunt_(hunt), callers_(callers) {}

SshCallers::~SshCallers() {
  CloseAll();
  if (bind_) ssh_bind_free(bind_);
}

bool SshCallers::Start(const SshRules& rules, std::uint16_t& port, std::string* why,
                       bool* refused) {
  rules_ = rules;
  *refused = false;
  if (!keys_.Load(rules.hostKeyFiles, rules.keyDirectory, why, refused)) return false;
  if (!rules.usersFile.empty()) {
    users_.emplace();
    if (!users_->Load(rules.usersFile, why, refused)) return false;
    if (!checks_.Start(why)) return false;
  }
  bind_ = ssh_bind_new();
  if (!bind_) {
    *why = "cannot start libssh";
    return false;
  }
  for (ssh_key key : keys_.Keys()) {
    // The bind takes the key as it is given; ours stay with keys_, so it gets a copy.
    ssh_key copy = nullptr;
    char* b64 = nullptr;
    if (ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &b64) != SSH_OK ||
        ssh_pki_import_privkey_base64(b64, nullptr, nullptr, nullptr, &copy) != SSH_OK ||
        ssh_bind_options_set(bind_, SSH_BIND_OPTIONS_IMPORT_KEY, copy) != SSH_OK) {
      ssh_string_free_char(b64);
      *why = std::string("libssh does not take the host key: ") + ssh_get_error(bind_);
      return false;
    }
    ssh_string_free_char(b64);
  }
  listener_ = ListenTcp(rules.bindAddress, port, why);
  if (listener_ < 0) return false;
  port = LocalPort(listener_);
  if (!keys_.Made().empty()) Log("made a new SSH host key: %s", keys_.Made().c_str());
  for (const std::string& f : keys_.Fingerprints()) Log("SSH host key %s", f.c_str());
  Log("SSH callers on %s port %u; %s", rules.bindAddress.c_str(), port,
      users_ ? ("closed door: " + std::to_string(users_->Size()) + " users").c_str()
             : "open door: any user name, no password or any");
  return true;
}

void SshCallers::AddTo(PollSet& set) {
  if (acceptRest_ && set.Before() >= *acceptRest_) acceptRest_.reset();
  if (!acceptRest_) {
    set.Add(listener_, true, false, [this](const PollSet::Ready& ready) { Accept(ready.now); });
  }
  if (users_) set.Add(checks_.WakeFd(), true, false, [this](const PollSet::Ready&) { TakeChecks(); });
  for (auto& owned : sessions_) {
    Session* s = owned.get();
    if (s->stage == Session::Stage::Done) continue;
    const int fd = s->ssh ? ssh_get_fd(s->ssh) : s->fd;
    const bool pending = s->ssh && (ssh_get_poll_flags(s->ssh) & SSH_WRITE_PENDING);
    // Always read: libssh keeps no more of the caller's data than the window it gave him,
    // and the other way's window adjusts come here too.
    set.Add(fd, true, pending, [this, s](const PollSet::Ready& ready) { Service(*s, ready); });
    if (s->link >= 0) {
      const bool take = !s->lineEnded && s->toCaller.empty() && !pending && s->channel &&
                        ssh_channel_window_size(s->channel) > 0;
      set.Add(s->link, take, !s->toLine.empty(),
              [this, s](const PollSet::Ready& ready) { Service(*s, ready); });
    }
    if (s->deadline != Time{}) set.Until(s->deadline);  // a call has none until it ends
  }
  set.Until(acceptRest_);
}

void SshCallers::Accept(Time now) {
  for (int i = 0; i < kAcceptsPerRound; ++i) {
    std::string peer, address;
    const int fd = AcceptConnection(listener_, &peer, &address);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        if (!outOfDescriptors_)
          Log("SSH callers: %s; new ones wait until some have gone", std::strerror(errno));
        outOfDescriptors_ = true;
        acceptRest_ = now + kAcceptRest;
      }
      return;
    }
    outOfDescriptors_ = false;
    const Hunt::CallerKey key = callers_.NewCaller();
    const Hunt::Admission admission = hunt_.Arrive(key, address, IsLoopback(address), now, true);
    if (admission != Hunt::Admission::Screen) {
      if (admission == Hunt::Admission::Full) {
        Log("SSH caller %s: busy, too many callers at once", peer.c_str());
      } else if (address != lastOverLimit_) {
        Log("SSH caller %s: busy, its address has started %u calls this minute", peer.c_str(),
            rules_.callsPerMinute);
        lastOverLimit_ = address;
      }
      // Before the SSH version line a client shows what it is sent: the same word.
      static constexpr char kBusy[] = "BUSY\r\n";
      send(fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL);
      close(fd);
      continue;
    }
    auto s = std::make_unique<Session>();
    s->owner = this;
    s->key = key;
    s->peer = peer;
    s->address = address;
    s->fd = fd;
    s->deadline = now + kSshAuthTime;
    sessions_.push_back(std::move(s));
  }
}

void SshCallers::Service(Session& s, const PollSet::Ready& ready) {
  using Stage = Session::Stage;
  if (s.stage == Stage::Done) return;
  if (s.stage == Stage::Fresh) {
    // Came and went before a word (a port scan): no call at all, and nothing to say.
    char line[kVersionLine];
    const ssize_t peeked = recv(s.fd, line, sizeof line, MSG_PEEK | MSG_DONTWAIT);
    if (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
      Finish(s, nullptr);
      return;
    }
    if (peeked < 0) return;
    if (peeked < kVersionLine && !std::memchr(line, '\n', static_cast<std::size_t>(peeked))) {
      // Part of the line: it stays in the kernel, and the descriptor is readable again only
      // when more has come (or the end).
      const int more = static_cast<int>(peeked) + 1;
      setsockopt(s.fd, SOL_SOCKET, SO_RCVLOWAT, &more, sizeof more);
      return;
    }
    const int one = 1;
    setsockopt(s.fd, SOL_SOCKET, SO_RCVLOWAT, &one, sizeof one);
    // The version line came: now the connection gets a libssh session.
    s.ssh = ssh_new();
    if (!s.ssh || ssh_bind_accept_fd(bind_, s.ssh, s.fd) != SSH_OK) {
      if (s.ssh) ssh_free(s.ssh);
      s.ssh = nullptr;
      close(s.fd);
      s.fd = -1;
      Finish(s, "could not be taken");
      return;
    }
    s.fd = -1;  // libssh's now
    ssh_set_blocking(s.ssh, 0);
    // No callbacks yet: libssh queues the requests until authenticated (ServeAuth).
    ssh_set_auth_methods(s.ssh, users_ ? SSH_AUTH_METHOD_PASSWORD
                                       : SSH_AUTH_METHOD_NONE | SSH_AUTH_METHOD_PASSWORD);
    s.stage = Stage::Kex;
  }
  if (s.stage == Stage::Kex) {
    const int rc = ssh_handle_key_exchange(s.ssh);
    if (rc == SSH_AGAIN) return;
    if (rc != SSH_OK) {
      Finish(s, "broke off in the key exchange");
      return;
    }
    s.event = ssh_event_new();
    if (!s.event || ssh_event_add_session(s.event, s.ssh) != SSH_OK) {
      Finish(s, "could not be served");
      return;
    }
    s.stage = Stage::Auth;
  }
  if (ready.readable || ready.writable || s.stage == Stage::Auth) ssh_event_dopoll(s.event, 0);
  Continue(s);
}

// What a session does next, after a round of libssh's or a password's check.
void SshCallers::Continue(Session& s) {
  using Stage = Session::Stage;
  if (s.stage == Stage::Auth && !s.callbacks) ServeAuth(s);
  // A caller's disconnect message or end, read by libssh here or in ServeAuth: libssh stops
  // watching the descriptor (or has closed it), so the session goes now.
  if (!ssh_is_connected(s.ssh) || (ssh_get_status(s.ssh) & (SSH_CLOSED | SSH_CLOSED_ERROR))) {
    if (s.stage == Stage::Call) EndCall(s);
    Finish(s, s.stage == Stage::Call || s.stage == Stage::Closing ? "hung up" : "went");
    return;
  }
  if (s.cutOff) {
    Finish(s, nullptr);
    return;
  }
  if (s.stage == Stage::Auth && s.shellAsked && s.authenticated) StartCall(s);
  if (s.stage == Stage::Call || s.stage == Stage::Closing) Pump(s);
}

// The requests libssh has queued before authentication, in turn; none while a password is
// being checked.
void SshCallers::ServeAuth(Session& s) {
  while (!s.held && !s.cutOff && !s.callbacks) {
    ssh_message m = ssh_message_get(s.ssh);  // not blocking: the queued ones, or none
    if (!m) return;
    BeforeAuth(s, m);
  }
  if (!s.callbacks) return;
  // Authenticated: what libssh queued meanwhile is answered as the callbacks would.
  while (ssh_message m = ssh_message_get(s.ssh)) {
    if (ssh_message_type(m) == SSH_REQUEST_CHANNEL_OPEN &&
        ssh_message_subtype(m) == SSH_CHANNEL_SESSION && !s.channel) {
      if (ssh_channel c = ssh_message_channel_request_open_reply_accept(m))
        SessionCallbacks::Watch(s, c);
    } else if (SessionCallbacks::Message(s.ssh, m, &s)) {
      ssh_message_reply_default(m);
    }
    ssh_message_free(m);
  }
}

void SshCallers::BeforeAuth(Session& s, ssh_message m) {
  if (ssh_message_type(m) != SSH_REQUEST_AUTH) {
    if (SessionCallbacks::Message(s.ssh, m, &s)) ssh_message_reply_default(m);
    ssh_message_free(m);
    return;
  }
  const int method = ssh_message_subtype(m);
  if (!users_ && (method == SSH_AUTH_METHOD_NONE || method == SSH_AUTH_METHOD_PASSWORD)) {
    SessionCallbacks::Accepted(s, m);
    SessionCallbacks::UseCallbacks(s);
  } else if (users_ && method == SSH_AUTH_METHOD_PASSWORD) {
    const char* user = ssh_message_auth_user(m);
    if (users_->HashOf(user ? user : "")) {
      s.held = m;  // answered when its check is done
      s.ticket = nextTicket_++;
      CheckPassword(s);
      return;
    }
    SessionCallbacks::WrongPassword(s, m);  // a name not in the list costs no hash
  } else {
    SessionCallbacks::Denied(s, m);
  }
  ssh_message_free(m);
}

// The held request's password to the checks, or in turn for room there.
void SshCallers::CheckPassword(Session& s) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const char* password = ssh_message_auth_password(s.held);
#pragma GCC diagnostic pop
  const char* user = ssh_message_auth_user(s.held);
  const std::string* hash = users_->HashOf(user ? user : "");
  if (!checks_.Offer(s.ticket, password ? password : "", *hash))
    waitingChecks_.push_back(s.ticket);
}

SshCallers::Session* SshCallers::ByTicket(std::uint64_t ticket) {
  for (auto& s : sessions_) {
    if (s->ticket == ticket && s->held && s->stage != Session::Stage::Done) return s.get();
  }
  return nullptr;
}

// The checks done: each request answered, then those waiting get the room, in turn.
void SshCallers::TakeChecks() {
  std::vector<Session*> answered;
  for (const PasswordChecks::Done& done : checks_.Take()) {
    Session* s = ByTicket(done.ticket);
    if (!s) continue;  // gone meanwhile
    ssh_message m = s->held;
    s->held = nullptr;
    if (done.match) {
      SessionCallbacks::Accepted(*s, m);
      SessionCallbacks::UseCallbacks(*s);
    } else {
      SessionCallbacks::WrongPassword(*s, m);
    }
    ssh_message_free(m);
    answered.push_back(s);
  }
  while (!waitingChecks_.empty() && !checks_.Full()) {
    const std::uint64_t ticket = waitingChecks_.front();
    waitingChecks_.pop_front();
    if (Session* s = ByTicket(ticket)) CheckPassword(*s);
  }
  for (Session* s : answered) Continue(*s);
}

void SshCallers::StartCall(Session& s) {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair) != 0) {
    Log("%s: no socket pair: %s", s.Name().c_str(), std::strerror(errno));
    Finish(s, nullptr);
    return;
  }
  setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &kCallerSocketBuffer, sizeof kCallerSocketBuffer);
  setsockopt(ssh_get_fd(s.ssh), SOL_SOCKET, SO_SNDBUF, &kSshSocketBuffer,
             sizeof kSshSocketBuffer);
  s.link = pair[0];
  s.stage = Session::Stage::Call;
  s.deadline = {};
  Log("%s: shell opened", s.Name().c_str());
  callers_.Adopt(s.key, pair[1], s.peer, s.Name(), s.user);
}

// Moves what there is both ways, as far as each side takes it now.
void SshCallers::Pump(Session& s) {
  char buf[kRelayRead];
  if (s.stage == Session::Stage::Call) {
    // From the caller toward the line: until the channel has no more or the pair is full.
    for (;;) {
      if (s.toLine.empty()) {
        const int n = s.channel ? ssh_channel_read_nonblocking(s.channel, buf, sizeof buf, 0) : 0;
        if (n <= 0) break;
        s.toLine.assign(buf, static_cast<std::size_t>(n));
      }
      const ssize_t n = send(s.link, s.toLine.data(), s.toLine.size(), MSG_NOSIGNAL);
      if (n > 0) {
        s.toLine.erase(0, static_cast<std::size_t>(n));
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      s.toLine.clear();  // the line has let him go; its end comes below
      break;
    }
    const bool callerGone = !s.channel || s.callerClosed || ssh_channel_is_eof(s.channel) ||
                            !ssh_is_connected(s.ssh);
    if (callerGone && s.toLine.empty()) {
      Finish(s, "hung up");
      return;
    }
    // From the line toward the caller.
    for (int round = 0; round < 8 && !s.lineEnded; ++round) {
      if (s.toCaller.empty()) {
        if (ssh_get_poll_flags(s.ssh) & SSH_WRITE_PENDING) break;
        const std::size_t room = std::min<std::size_t>(ssh_channel_window_size(s.channel),
                                                       sizeof buf);
        if (room == 0) break;
        const ssize_t n = recv(s.link, buf, room, 0);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
          s.lineEnded = true;
          // What is still on its way gets as long as the channel's end does.
          s.deadline = ModemClock::now() + kClosingTime;
          break;
        }
        if (n < 0) break;
        s.toCaller.assign(buf, static_cast<std::size_t>(n));
      }
      const int w = ssh_channel_write(s.channel, s.toCaller.data(),
                                      static_cast<uint32_t>(s.toCaller.size()));
      if (w == SSH_ERROR) {
        Finish(s, "broke off");
        return;
      }
      s.toCaller.erase(0, static_cast<std::size_t>(w));
      if (!s.toCaller.empty()) break;
    }
    if (s.lineEnded && s.toCaller.empty()) EndCall(s);
  }
  if (s.stage == Session::Stage::Closing) {
    const bool sent = !(ssh_get_poll_flags(s.ssh) & SSH_WRITE_PENDING);
    if (!ssh_is_connected(s.ssh) || (sent && s.callerClosed)) {
      Finish(s, nullptr);
    }
  }
}

// The line has let the caller go: the channel ends as a shell's does.
void SshCallers::EndCall(Session& s) {
  CloseFd(s.link);
  if (s.channel && !ssh_channel_is_closed(s.channel)) {
    ssh_channel_request_send_exit_status(s.channel, 0);
    ssh_channel_send_eof(s.channel);
    ssh_channel_close(s.channel);
  }
  s.stage = Session::Stage::Closing;
  s.deadline = ModemClock::now() + kClosingTime;
}

void SshCallers::Finish(Session& s, const char* why) {
  if (s.stage == Session::Stage::Done) return;
  if (s.stage == Session::Stage::Call) {
    if (why) Log("%s %s", s.Name().c_str(), why);
  } else if (s.stage != Session::Stage::Closing) {
    hunt_.Gone(s.key);  // never handed over: the hunt still screens him
    if (why && s.failures > 0) {
      Log("SSH caller %s %s after %u wrong password%s, before a shell", s.peer.c_str(), why,
          s.failures, s.failures == 1 ? "" : "s");
    } else if (why && s.stage != Session::Stage::Fresh) {
      Log("SSH caller %s %s before a shell", s.peer.c_str(), why);
    }
  }
  CloseFd(s.link);
  if (s.held) ssh_message_free(s.held);
  s.held = nullptr;
  if (s.ssh) {
    if (ssh_is_connected(s.ssh)) ssh_disconnect(s.ssh);
    if (s.event) ssh_event_remove_session(s.event, s.ssh);
    ssh_free(s.ssh);  // the channel and the connection's descriptor with it
    s.ssh = nullptr;
  }
  if (s.event) ssh_event_free(s.event);
  s.event = nullptr;
  s.channel = nullptr;
  CloseFd(s.fd);
  s.stage = Session::Stage::Done;
}

void SshCallers::Sweep(Time now) {
  for (auto& owned : sessions_) {
    Session& s = *owned;
    if (s.stage == Session::Stage::Done || s.deadline == Time{} || now < s.deadline) continue;
    if (s.stage == Session::Stage::Call) {
      Log("%s did not take the end of the call in time: cut off", s.Name().c_str());
      EndCall(s);
      Finish(s, nullptr);
    } else if (s.stage == Session::Stage::Closing) {
      Finish(s, nullptr);
    } else {
      Log("SSH caller %s: no shell within %lld s, cut off", s.peer.c_str(),
          static_cast<long long>(std::chrono::seconds(kSshAuthTime).count()));
      Finish(s, nullptr);
    }
  }
  const std::size_t gone =
      std::erase_if(sessions_, [](const auto& s) { return s->stage == Session::Stage::Done; });
  if (gone >= kTrimAfter) malloc_trim(0);
}

bool SshCallers::Displace(Hunt::CallerKey key) {
  for (auto& s : sessions_) {
    if (s->key != key || s->stage == Session::Stage::Done) continue;
    if (s->stage == Session::Stage::Call || s->stage == Session::Stage::Closing) return false;
    Finish(*s, nullptr);  // swept from the list at the next Sweep
    return true;
  }
  return false;
}

void SshCallers::CloseAll() {
  for (auto& s : sessions_) Finish(*s, nullptr);
  sessions_.clear();
  CloseFd(listener_);
}

}  // namespace tw::twmodem
