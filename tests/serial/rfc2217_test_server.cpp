/*
 * Plays the far end of a telnet serial-port connection for tests: it accepts one client, on a Unix
 * socket or loopback TCP, decodes what arrives and answers option requests as its mode says. A
 * background thread reads the socket and feeds each byte to a state machine, which adds events to
 * a log. Test threads wait on that log or copy it, and can send bytes or hang up themselves. One
 * mutex guards the log, the raw bytes, the connection descriptor and the closed flag, while the
 * parser's state belongs to the background thread.
 */
#include "tests/serial/rfc2217_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace tw::test {

namespace {

// Telnet and RFC 2217 numbers, as the RFCs give them.
constexpr std::uint8_t IAC = 255, DONT = 254, DO = 253, WONT = 252, WILL = 251, SB = 250,
                       SE = 240;
constexpr std::uint8_t TRANSMIT_BINARY = 0, COM_PORT = 44;
constexpr std::uint8_t SERVER_NOTIFY_MODEMSTATE = 107;

// Parser states, named for what came last. IAC WILL 44, for example, goes from kData to kIac to
// kVerb and, once the option byte is taken, back to kData.
enum { kData, kIac, kVerb, kSub, kSubIac };

}  // namespace

Rfc2217TestServer::Rfc2217TestServer(std::string path, Mode mode)
    : path_(std::move(path)), mode_(mode) {
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
  // The struct is zeroed and the copy stops one byte short, so the path always ends in a zero.
  std::strncpy(a.sun_path, path_.c_str(), sizeof a.sun_path - 1);
  ::unlink(path_.c_str());
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
    throw std::runtime_error("test server cannot listen at " + path_);
  Listening();
}

Rfc2217TestServer::Rfc2217TestServer(OnLoopbackTcp, Mode mode) : mode_(mode) {
  listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  // The port is left 0, so the system picks a free one, and getsockname reads back which it was.
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
    throw std::runtime_error("test server cannot listen on loopback TCP");
  port_ = ntohs(a.sin_port);
  Listening();
}

void Rfc2217TestServer::Listening() {
  if (::listen(listenFd_, 1) != 0) throw std::runtime_error("test server cannot listen");
  // The stop descriptor must exist before the thread starts, since Serve polls it from its first
  // line.
  stopFd_ = ::eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread([this] { Serve(); });
}

Rfc2217TestServer::~Rfc2217TestServer() {
  const std::uint64_t one = 1;
  // The eventfd is never read, so it stays readable and ends whichever poll the thread is in or
  // enters next. The join comes before the closes, so the thread never uses a closed descriptor.
  [[maybe_unused]] ssize_t n = ::write(stopFd_, &one, sizeof one);
  thread_.join();
  if (connFd_ >= 0) ::close(connFd_);
  ::close(listenFd_);
  ::close(stopFd_);
  if (!path_.empty()) ::unlink(path_.c_str());
}

void Rfc2217TestServer::Serve() {
  pollfd accept[2] = {{listenFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
  if (::poll(accept, 2, -1) <= 0 || accept[1].revents) return;
  const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    connFd_ = fd;
  }
  for (;;) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) <= 0 || fds[1].revents) return;
    std::uint8_t buffer[256];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read of 0 means the client closed or Hangup shut the socket down; an error is treated the
    // same way.
    if (n <= 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
      changed_.notify_all();
      return;
    }
    {
      // Raw bytes are stored before they are parsed, so a test that sees an event finds its bytes
      // in Wire too. The lock ends here because Record takes the same mutex.
      std::lock_guard<std::mutex> lock(mutex_);
      wire_.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n));
    }
    for (ssize_t i = 0; i < n; ++i) Parse(buffer[i]);
  }
}

void Rfc2217TestServer::Record(Event e) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.push_back(e);
  changed_.notify_all();
}

void Rfc2217TestServer::Parse(std::uint8_t c) {
  switch (state_) {
    case kData:
      if (c == IAC) state_ = kIac;
      else Record({Event::kData, c, 0});
      break;
    case kIac:
      if (c == IAC) {
        Record({Event::kData, c, 0});
        state_ = kData;
      } else if (c == SB) {
        sub_.clear();
        state_ = kSub;
      } else if (c >= WILL && c <= DONT) {
        // The four verbs are the consecutive numbers 251 to 254, so a range test finds them. The
        // verb is kept until its option byte arrives.
        verb_ = c;
        state_ = kVerb;
      } else {
        state_ = kData;
      }
      break;
    case kVerb: {
      // Logged before any reply, and in silent mode as well, so tests can see requests that go
      // unanswered.
      Record({Event::kNegotiation, verb_, c});
      state_ = kData;
      if (mode_ == Mode::kSilent) break;
      std::string reply;
      if (verb_ == WILL && c == TRANSMIT_BINARY) reply = {char(IAC), char(DO), char(c)};
      if (verb_ == DO && c == TRANSMIT_BINARY) reply = {char(IAC), char(WILL), char(c)};
      if (verb_ == WILL && c == COM_PORT)
        reply = {char(IAC), char(mode_ == Mode::kAgree ? DO : DONT), char(c)};
      if (!reply.empty()) SendRaw(reply);
      break;
    }
    case kSub:
      if (c == IAC) state_ = kSubIac;
      else sub_ += char(c);
      break;
    case kSubIac:
      if (c == IAC) {
        sub_ += char(c);
        state_ = kSub;
      } else {
        // Only the command and its first value byte are logged, with 0 if there is none: 44, 1, 0,
        // 0 gives command 1 and value 0. Further value bytes are found only in Wire.
        if (sub_.size() >= 2 && std::uint8_t(sub_[0]) == COM_PORT)
          Record({Event::kCommand, std::uint8_t(sub_[1]),
                  sub_.size() > 2 ? std::uint8_t(sub_[2]) : std::uint8_t(0)});
        state_ = kData;
      }
      break;
  }
}

bool Rfc2217TestServer::WaitFor(const std::function<bool(const std::vector<Event>&)>& pred,
                                std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate runs with the mutex held, so it must not call Log, Wire or the sending methods,
  // which would lock it again. At the time limit the result is the predicate's last answer.
  return changed_.wait_for(lock, limit, [&] { return pred(log_); });
}

bool Rfc2217TestServer::WaitForClose(std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return closed_; });
}

std::vector<Rfc2217TestServer::Event> Rfc2217TestServer::Log() {
  std::lock_guard<std::mutex> lock(mutex_);
  return log_;
}

std::string Rfc2217TestServer::Wire() {
  std::lock_guard<std::mutex> lock(mutex_);
  return wire_;
}

std::string Rfc2217TestServer::Data() {
  std::string d;
  for (const Event& e : Log())
    if (e.kind == Event::kData) d += char(e.a);
  return d;
}

void Rfc2217TestServer::SendRaw(const std::string& bytes) {
  int fd;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the descriptor is copied under the lock, so a slow send does not hold up the log.
    // MSG_NOSIGNAL turns a send to a closed client into an error instead of a signal that would
    // end the process.
    fd = connFd_;
  }
  if (fd >= 0) [[maybe_unused]] ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void Rfc2217TestServer::SendData(const std::string& bytes) {
  std::string wire;
  for (char c : bytes) {
    wire += c;
    // A data byte of 255 is doubled so that the client does not take it for the start of a
    // command.
    if (std::uint8_t(c) == IAC) wire += c;
  }
  SendRaw(wire);
}

void Rfc2217TestServer::NotifyModemState(std::uint8_t state) {
  std::string sb = {char(IAC), char(SB), char(COM_PORT), char(SERVER_NOTIFY_MODEMSTATE), char(state)};
  // The doubling applies inside a block too: state 255 goes out as 255 255 before the closing IAC
  // SE.
  if (state == IAC) sb += char(IAC);
  sb += {char(IAC), char(SE)};
  SendRaw(sb);
}

void Rfc2217TestServer::Hangup() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Shutting down rather than closing wakes the thread, whose read then returns 0 and sets the
  // closed flag. The descriptor stays valid until the destructor closes it.
  if (connFd_ >= 0) ::shutdown(connFd_, SHUT_RDWR);
}

}  // namespace tw::test
