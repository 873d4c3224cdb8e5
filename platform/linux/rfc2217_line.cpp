// A line whose far end is a remote or virtual serial port behind a unix-domain socket or TCP,
// spoken to with Telnet Com Port Control (RFC 2217; the codec is platform/rfc2217_client.h).
// Open connects, negotiates BINARY both ways and COM-PORT-OPTION, and fails with a plain
// reason when the far end refuses or does not answer, or at once when it answers with a busy
// notice (another client has its line); DTR and RTS are set with SET-CONTROL
// only when they change (the driver raises them before every byte, the codec sends only news);
// DCD and CTS are what the far end last notified. Close only
// closes the connection, so DTR stays as last set, like a tty without HUPCL. When the
// connection fails or the far end closes it, the line reads as DCD absent, takes no more
// bytes and says so through Failed; the switch goes on and connects again. A failure, a move
// of DCD or CTS and a pause lifted by the far end are news on NewsFd.
// A break the far end receives is told (NOTIFY-LINESTATE) only to a line asked for breaks
// with OnBreak, which asks the far end with SET-LINESTATE-MASK; the switch never asks.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/linux/line_backends.h"
#include "platform/linux/line_failure.h"
#include "platform/linux/line_news.h"
#include "platform/linux/line_reader.h"
#include "platform/linux/socket_refusal.h"
#include "platform/linux/tcp_connect.h"
#include "platform/remote_line_address.h"
#include "platform/rfc2217.h"
#include "platform/rfc2217_client.h"

namespace tw::linux_platform {

namespace {

// How long a TCP server has to accept the connection (name lookup included).
constexpr auto kConnectLimit = std::chrono::milliseconds(3000);
// How long the far end has to agree to Com Port Control at open.
constexpr auto kNegotiationLimit = std::chrono::seconds(3);
// How long the far end has, after agreeing, to tell its modem state.
constexpr auto kModemStateLimit = std::chrono::milliseconds(500);
// How long the far end has to answer the rate and format commands.
constexpr auto kSettingsLimit = std::chrono::seconds(1);
// How long a write may wait for room in the socket before the line counts as failed.
constexpr int kWriteRoomLimitMs = 1000;

std::string Reason(const std::string& path, const std::string& what, int error = 0) {
  return path + ": " + what + (error ? std::string(" (") + std::strerror(error) + ")" : "");
}

class Rfc2217Line : public LineBackend {
 public:
  explicit Rfc2217Line(int fd) : fd_(fd) {}
  ~Rfc2217Line() override { Close(); }

  // The negotiation at open, on the caller's thread. Data that arrives meanwhile is kept for
  // the handler, up to the codec's bound: a far end that floods before it agrees fails.
  // `silence` is added to the reason when the far end never answers.
  bool Negotiate(const std::string& path, std::string* why, bool* held, const char* silence) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Write(codec_.Opening())) {
      const int error = errno;
      // A server whose line is held writes its busy notice and closes at once, often before
      // the opening has gone out: the notice is still there to read, and it is the reason.
      if (HeardBusyNotice()) {
        if (why) *why = Reason(path, codec_.BusyNotice());
        if (held) *held = true;
      } else if (why) {
        *why = Reason(path, "cannot write to the Com Port Control peer", error);
      }
      return false;
    }
    const auto deadline = std::chrono::steady_clock::now() + kNegotiationLimit;
    while (!codec_.ComPortEnabled()) {
      if (codec_.ComPortRefused()) {
        if (why) *why = Reason(path, "the far end refused Com Port Control (RFC 2217)");
        return false;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) == 0) {
        if (why)
          *why = Reason(path, std::string("no answer to Com Port Control (RFC 2217) within "
                                          "3 seconds") + silence);
        return false;
      }
      std::uint8_t buffer[512];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        if (why) *why = Reason(path, "the far end closed the connection", n < 0 ? errno : 0);
        return false;
      }
      TakeLocked(buffer, static_cast<std::size_t>(n), early_);
      if (!codec_.BusyNotice().empty()) {
        if (why) *why = Reason(path, codec_.BusyNotice());
        if (held) *held = true;
        return false;
      }
      if (codec_.EarlyFlood()) {
        if (why) *why = Reason(path, "the server sent more than 64 KiB before agreeing to Com Port Control");
        std::string().swap(early_);  // given back now, not when the line object goes
        return false;
      }
    }
    AwaitModemState();
    return !failure_.Failed();
  }

  // What the far end had sent before the connection broke, read without waiting; true when
  // it held a busy notice.
  bool HeardBusyNotice() {
    std::uint8_t buffer[512];
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) break;
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      TakeLocked(buffer, static_cast<std::size_t>(n), early_);
      if (!codec_.BusyNotice().empty() || codec_.EarlyFlood()) break;
    }
    return !codec_.BusyNotice().empty();
  }

  // A server answers the modem-state mask with the state (ser2net, twmodem do), and the switch
  // must know the carrier at open, before it writes a byte: a caller left on line is hung up
  // first. A server that says nothing in a short while is taken as without a carrier.
  void AwaitModemState() {
    const auto deadline = std::chrono::steady_clock::now() + kModemStateLimit;
    while (!codec_.ComPortRefused() && !codec_.ModemStateKnown() && !failure_.Failed()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) return;
      std::uint8_t buffer[512];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) return;  // the reader sees the end again and says so
      TakeLocked(buffer, static_cast<std::size_t>(n), early_);
    }
  }

  // Before Start, so the answers are read here. The far end answers each command with the
  // value it now has; a server that keeps another, or says nothing within a second, did not
  // take them.
  bool ApplySettings(const LineSettings& settings, std::string* why) override {
    std::lock_guard<std::mutex> lock(mutex_);
    codec_.ForgetSettingsHeard();
    if (!Write(Rfc2217Client::SettingsCommands(settings))) {
      if (why) *why = "cannot send the settings: " + failure_.Reason();
      return false;
    }
    const Rfc2217Client::SettingsAnswer want = Rfc2217Client::Expected(settings);
    auto answered = [this] {
      const auto& h = codec_.SettingsHeard();
      return h.baud != 0 && h.dataSize != 0 && h.parity != 0 && h.stopSize != 0;
    };
    const auto deadline = std::chrono::steady_clock::now() + kSettingsLimit;
    while (!answered() && !failure_.Failed()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      pollfd p{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
      std::uint8_t buffer[512];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) break;  // the reader sees the end again and says so
      TakeLocked(buffer, static_cast<std::size_t>(n), early_);
    }
    if (!answered()) {
      if (why) *why = "the serial server did not answer the rate and format commands";
      return false;
    }
    if (!(codec_.SettingsHeard() == want)) {
      const auto& h = codec_.SettingsHeard();
      if (why)
        *why = "the serial server kept " + std::to_string(h.baud) + " bps (data size " +
               std::to_string(h.dataSize) + ", parity " + std::to_string(h.parity) +
               ", stop size " + std::to_string(h.stopSize) + ")";
      return false;
    }
    return true;
  }

  void Start(ReceiveHandler handler) override {
    StartBlocks([handler = std::move(handler)](const std::uint8_t* bytes, std::size_t n) {
      for (std::size_t i = 0; i < n; ++i) handler(bytes[i]);
    });
  }

  void StartBlocks(BlockHandler handler) override {
    handler_ = std::move(handler);
    if (!early_.empty()) Hand(early_);
    early_.clear();
    const bool started = reader_.Start(
        fd_,
        [this](const std::uint8_t* bytes, std::size_t n) {
          std::string data;
          std::vector<std::size_t> breaks;
          {
            std::lock_guard<std::mutex> lock(mutex_);
            TakeLocked(bytes, n, data, &breaks);
          }
          HandWithBreaks(data, breaks);
        },
        [this](int error) {
          failure_.Set(error ? LineFailure::WithError("the connection failed", error)
                             : "the far end closed the connection");
          news_.Post();
        });
    if (!started) failure_.Set("no thread to read the line");
  }

  // Before Start: the far end is asked to tell of breaks from now on.
  void OnBreak(std::function<void()> tell) override {
    onBreak_ = std::move(tell);
    std::lock_guard<std::mutex> lock(mutex_);
    Write(codec_.ReportBreaks());
  }

  void RaiseDtrRts() override {
    std::lock_guard<std::mutex> lock(mutex_);
    Write(codec_.RaiseDtrRts());
  }

  void DropDtr() override {
    std::lock_guard<std::mutex> lock(mutex_);
    Write(codec_.DropDtr());
  }

  // The server holds the break between the two commands, as long as a UART's would last.
  void SendBreak() override {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!codec_.ComPortEnabled()) return;
    Write(Rfc2217Client::Command(rfc2217::kSetControl, rfc2217::kBreakOn));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    Write(Rfc2217Client::Command(rfc2217::kSetControl, rfc2217::kBreakOff));
  }

  bool TransmitterEmpty() override { return failure_.Failed() || !suspended_.load(); }

  void Send(std::uint8_t byte) override {
    std::lock_guard<std::mutex> lock(mutex_);
    Write(Rfc2217Client::EncodeData(byte));
  }

  // Escaped into one send; a far end that has asked for a pause gets nothing until it lifts
  // it (news).
  std::size_t SendBlock(const std::uint8_t* bytes, std::size_t n) override {
    if (n == 0 || failure_.Failed() || suspended_.load()) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    return Write(Rfc2217Client::EncodeData(bytes, n)) ? n : 0;
  }

  int NewsFd() override { return news_.Fd(); }
  void TakeNews() override { news_.Take(); }
  void OnNews(std::function<void()> tell) override { news_.OnPost(std::move(tell)); }

  bool Failed() override { return failure_.Failed(); }

  std::string FailureReason() override { return failure_.Reason(); }

  ModemLines Lines() override {
    if (failure_.Failed()) return {false, true};
    return {dcd_.load(), cts_.load()};
  }

  void Close() override {
    if (fd_ < 0) return;
    reader_.Stop();
    ::close(fd_);  // nothing more is said: DTR stays as last set
    fd_ = -1;
  }

 private:
  // Breaks (told only once reading has started) go to breaks, as places in data.
  void TakeLocked(const std::uint8_t* bytes, std::size_t n, std::string& data,
                  std::vector<std::size_t>* breaks = nullptr) {
    Rfc2217Client::Received r = codec_.Take(bytes, n);
    if (breaks)
      for (const std::size_t at : r.breaks) breaks->push_back(data.size() + at);
    Write(r.reply);
    const ModemLines lines = codec_.Lines();
    const bool suspended = codec_.Suspended();
    bool changed = dcd_.exchange(lines.dcd) != lines.dcd;
    changed |= cts_.exchange(lines.cts) != lines.cts;
    changed |= suspended_.exchange(suspended) != suspended;
    if (changed) news_.Post();
    data += r.data;
  }

  void Hand(const std::string& data) {
    handler_(reinterpret_cast<const std::uint8_t*>(data.data()), data.size());
  }

  // The data of one read, with each break told between the bytes where it fell.
  void HandWithBreaks(const std::string& data, const std::vector<std::size_t>& breaks) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data.data());
    std::size_t from = 0;
    for (const std::size_t at : breaks) {
      if (!onBreak_) break;
      if (at > from) handler_(bytes + from, at - from);
      from = at;
      onBreak_();
    }
    if (data.size() > from) handler_(bytes + from, data.size() - from);
  }

  // Called with mutex_ held. A write the far end does not take in time fails the line.
  [[gnu::hot]] bool Write(const std::string& bytes) {
    if (bytes.empty()) return true;
    if (fd_ < 0 || failure_.Failed()) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == EAGAIN) {
        pollfd p{fd_, POLLOUT, 0};
        if (::poll(&p, 1, kWriteRoomLimitMs) > 0) continue;
        failure_.Set("the far end took nothing for a second");
        news_.Post();
        return false;
      }
      failure_.Set(LineFailure::WithError("the connection failed", n < 0 ? errno : EPIPE));
      news_.Post();
      return false;
    }
    return true;
  }

  int fd_;
  std::mutex mutex_;  // the codec and the socket's write side
  Rfc2217Client codec_;
  std::string early_;
  BlockHandler handler_;
  std::function<void()> onBreak_;
  LineReader reader_;
  LineFailure failure_;
  LineNews news_;
  std::atomic<bool> dcd_{false}, cts_{true}, suspended_{false};
};

// A serial server on the network that goes away without a word (its host switched off, the
// network down) would leave an idle connection looking alive for hours. Keep-alive probes
// after 2 s of quiet, 1 s apart, and a 5 s limit on anything the far end leaves unanswered
// turn that into a read error within seconds, which the reader takes as the line's failure.
void WatchForASilentPeer(int fd) {
  const int on = 1, idle = 2, interval = 1, count = 3;
  const unsigned limitMs = 5000;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
  ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &limitMs, sizeof limitMs);
}

// A connected socket (non-blocking) as a line, once the far end agrees to Com Port Control.
std::unique_ptr<LineBackend> Rfc2217LineOn(int fd, const std::string& name, std::string* why,
                                           bool* held, const char* silence = "") {
  auto line = std::make_unique<Rfc2217Line>(fd);
  if (!line->Negotiate(name, why, held, silence)) return nullptr;
  return line;
}

}  // namespace

std::unique_ptr<LineBackend> OpenRfc2217Line(const std::string& path, std::string* why,
                                             bool* held) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    if (why) *why = Reason(path, "the socket's path is too long");
    return nullptr;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    if (why) *why = Reason(path, "cannot make a socket", errno);
    return nullptr;
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    if (why) *why = error == EACCES || error == EPERM
                        ? SocketPermissionReason(path, error)
                        : Reason(path, "nothing answers on the socket", error);
    ::close(fd);
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  // A socket's server that serves one client at a time may keep the next waiting unanswered
  // (only twmodem is known to say BUSY), so a silence there is not sure to be a holder.
  return Rfc2217LineOn(fd, path, why, held, "; another program may have the line");
}

std::unique_ptr<LineBackend> OpenRfc2217TcpLine(const std::string& host, int port,
                                                std::string* why, bool* held) {
  const std::string name = RemoteLineUrl({host, port});
  std::string reason;
  const int fd = ConnectTcp(host, port, kConnectLimit, &reason);
  if (fd < 0) {
    if (why) *why = Reason(name, reason);
    return nullptr;
  }
  WatchForASilentPeer(fd);
  return Rfc2217LineOn(fd, name, why, held);
}

}  // namespace tw::linux_platform
