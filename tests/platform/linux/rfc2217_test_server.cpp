/*
 * Plays the far end of a Com Port Control line: it takes one client on a Unix socket or loopback
 * TCP and answers its Telnet negotiation as the mode says. A thread of its own reads the socket
 * and feeds a decoder, whose callbacks append to an event log that tests wait on and copy. One
 * mutex guards the log, the raw bytes, the connection and the closed flag. Commands are logged but
 * not answered.
 */
#include "tests/platform/linux/rfc2217_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/rfc2217.h"

namespace tw::test {

using namespace telnet;

Rfc2217TestServer::Rfc2217TestServer(std::string path, Mode mode)
    : path_(std::move(path)), mode_(mode) {
  listenFd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un a{};
  a.sun_family = AF_UNIX;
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
  if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &size) != 0)
    throw std::runtime_error("test server cannot listen on loopback TCP");
  // The port was left zero in the bind, so the kernel chose a free one, which getsockname read
  // back.
  port_ = ntohs(a.sin_port);
  Listening();
}

// The thread starts last because Serve polls both descriptors. A client can connect once listen
// returns, even before the accept.
void Rfc2217TestServer::Listening() {
  if (::listen(listenFd_, 1) != 0) throw std::runtime_error("test server cannot listen");
  stopFd_ = ::eventfd(0, EFD_CLOEXEC);
  thread_ = std::thread([this] { Serve(); });
}

Rfc2217TestServer::~Rfc2217TestServer() {
  const std::uint64_t one = 1;
  // Wakes whichever poll Serve is in; the descriptors are closed only after the join, when it no
  // longer uses them.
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
    // Zero is the client's close or our own Hangup; a read error counts as closed too.
    if (n <= 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      closed_ = true;
      changed_.notify_all();
      return;
    }
    {
      // The lock ends before Feed, whose callbacks take it again. Storing first means a logged
      // event's bytes are already in Wire().
      std::lock_guard<std::mutex> lock(mutex_);
      wire_.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n));
    }
    decoder_.Feed(std::string_view(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(n)),
                  *this);
  }
}

void Rfc2217TestServer::Record(Event e) {
  std::lock_guard<std::mutex> lock(mutex_);
  log_.push_back(e);
  changed_.notify_all();
}

void Rfc2217TestServer::OnData(std::string_view bytes) {
  for (char c : bytes) Record({Event::kData, std::uint8_t(c), 0});
}

void Rfc2217TestServer::OnRequest(std::uint8_t verb, std::uint8_t c) {
  Record({Event::kNegotiation, verb, c});
  // The request is logged even so, which lets a test wait for the client's first move.
  if (mode_ == Mode::kSilent) return;
  std::string reply;
  if (verb == kWill && c == kBinary) reply = {char(kIac), char(kDo), char(c)};
  if (verb == kDo && c == kBinary) reply = {char(kIac), char(kWill), char(c)};
  if (verb == kWill && c == kComPortOption)
    reply = {char(kIac), char(mode_ == Mode::kAgree ? kDo : kDont), char(c)};
  if (!reply.empty()) SendRaw(reply);
}

// Keeps only the first value byte: a baud rate of 19200 travels as 00 00 4B 00 and is logged as 0.
void Rfc2217TestServer::OnSubnegotiation(std::uint8_t option, std::string_view body) {
  if (!body.empty() && option == kComPortOption)
    Record({Event::kCommand, std::uint8_t(body[0]),
            body.size() > 1 ? std::uint8_t(body[1]) : std::uint8_t(0)});
}

bool Rfc2217TestServer::WaitFor(const std::function<bool(const std::vector<Event>&)>& pred,
                                std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate runs with the mutex held, so it must read its argument; calling Log() there
  // would deadlock. Events logged earlier count.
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
    fd = connFd_;
  }
  // Sent outside the lock, since a full socket can block here and Hangup needs the mutex to end
  // that. MSG_NOSIGNAL makes a vanished client an error instead of a fatal SIGPIPE.
  if (fd >= 0) [[maybe_unused]] ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

void Rfc2217TestServer::SendData(const std::string& bytes) {
  SendRaw(Escape(bytes));
}

void Rfc2217TestServer::NotifyModemState(std::uint8_t state) {
  const char body[] = {char(rfc2217::ServerCode(rfc2217::kNotifyModemState)), char(state)};
  SendRaw(Subnegotiation(kComPortOption, std::string_view(body, sizeof body)));
}

void Rfc2217TestServer::Hangup() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Shutdown wakes Serve and any blocked send while the descriptor stays valid for them; the
  // destructor closes it.
  if (connFd_ >= 0) ::shutdown(connFd_, SHUT_RDWR);
}

}  // namespace tw::test
