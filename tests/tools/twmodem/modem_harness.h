// What the tests of the real twmodem share: a fresh directory, the program itself with its
// log, an RFC 2217 client as the switch is one (written here from the RFC; of twmodem's code
// it shares only the telnet framing and the RFC's numbers, which have tests of their own),
// and a TCP caller.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/rfc2217.h"
#include "platform/telnet.h"

namespace tw::twmodem_test {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

inline constexpr auto kPatience = milliseconds(2000);

using namespace tw::telnet;
using namespace tw::rfc2217;

inline std::string Bytes(std::initializer_list<unsigned char> b) { return std::string(b.begin(), b.end()); }

// How many times needle is in hay (overlapping).
inline std::size_t Count(const std::string& hay, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

inline bool Contains(const std::string& hay, const std::string& needle) {
  return hay.find(needle) != std::string::npos;
}

class TempDir {
 public:
  TempDir() {
    char name[] = "/tmp/twmodem-test-XXXXXX";
    path_ = mkdtemp(name);
  }
  ~TempDir() { fs::remove_all(path_); }
  fs::path operator/(const char* name) const { return path_ / name; }
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// A TCP port for a modem of this test's. It lies below the kernel's range for outgoing
// connections (32768 up), so no other test's connection can be holding it by the time the
// modem binds it (a port the kernel picks is from that range, and was seen taken so); it is
// spread by this process and a count, and moves past one that is taken now, on any address.
inline int FreeTcpPort() {
  static int next = 0;
  for (int tries = 0; tries < 2000; ++tries) {
    const int port = 20000 + (static_cast<int>(getpid()) * 53 + (next++) * 997) % 12000;
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool free = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    close(fd);
    if (free) return port;
  }
  return 0;
}

inline int ConnectUnix(const fs::path& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads what fd has within the time left; false when it closed or the time ran out.
inline bool ReadSome(int fd, std::string& into, Clock::time_point until) {
  auto left = std::chrono::duration_cast<milliseconds>(until - Clock::now()).count();
  pollfd p{fd, POLLIN, 0};
  if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
  char buf[4096];
  ssize_t n = read(fd, buf, sizeof buf);
  if (n <= 0) return false;
  into.append(buf, static_cast<std::size_t>(n));
  return true;
}

class ModemProcess {
 public:
  ModemProcess(const TempDir& dir, std::vector<std::string> args) : log_(dir / "twmodem.log") {
    int in[2];
    if (pipe(in) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      if (chdir(dir.Path().c_str()) != 0) _exit(127);
      dup2(in[0], 0);
      close(in[0]);
      close(in[1]);
      int err = open(log_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(err, 2);
      std::vector<char*> argv{const_cast<char*>(TWMODEM_BINARY)};
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(TWMODEM_BINARY, argv.data());
      _exit(127);
    }
    close(in[0]);
    stdin_ = in[1];
  }
  ~ModemProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (stdin_ >= 0) close(stdin_);
  }

  // Until the socket answers a connection.
  bool Serving(const fs::path& socket) {
    for (auto until = Clock::now() + kPatience; Clock::now() < until;) {
      int fd = ConnectUnix(socket);
      if (fd >= 0) {
        close(fd);
        return true;
      }
      usleep(10000);
    }
    return false;
  }

  void Script(const std::string& line) {
    std::string l = line + "\n";
    ASSERT_EQ(write(stdin_, l.data(), l.size()), static_cast<ssize_t>(l.size()));
  }

  // Waits for the process to end by itself (after a signal, if one is given).
  std::optional<int> Wait(int signal = 0) {
    if (signal) kill(pid_, signal);
    for (auto until = Clock::now() + kPatience; Clock::now() < until;) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      usleep(5000);
    }
    return std::nullopt;
  }

  pid_t Pid() const { return pid_; }

  std::string Log() const {
    std::ifstream f(log_);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }

 private:
  fs::path log_;
  pid_t pid_ = -1;
  int stdin_ = -1;
};

// A com port client as the switch is one: BINARY both ways, com port control, the modem
// state mask, DTR and RTS on.
class ComPortClient : private StreamEvents {
 public:
  explicit ComPortClient(const fs::path& socket) : fd_(ConnectUnix(socket)) {}
  ~ComPortClient() { Close(); }
  bool Connected() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  void Open() {
    Raw(Bytes({kIac, kWill, kBinary, kIac, kDo, kBinary, kIac, kWill, kComPortOption}));
    Raw(Bytes({kIac, kSb, kComPortOption, kSetModemStateMask, 0xff, 0xff, kIac, kSe}));
    SetControl(kDtrOn);
    SetControl(kRtsOn);
  }
  void SetControl(unsigned char value) {
    Raw(Bytes({kIac, kSb, kComPortOption, kSetControl, value, kIac, kSe}));
  }
  void Write(const std::string& bytes) { Raw(Escape(bytes)); }

  bool WaitFor(const std::function<bool()>& done) {
    for (auto until = Clock::now() + kPatience; !done();) {
      std::string wire;
      if (!ReadSome(fd_, wire, until)) return done();
      decoder_.Feed(wire, *this);
    }
    return true;
  }
  bool WaitForText(const std::string& text) {
    return WaitFor([&] { return Contains(data, text); });
  }
  bool Dcd() const { return modemState && (*modemState & kModemDcd); }
  int Fd() const { return fd_; }

  std::string data;                      // serial bytes, unescaped
  std::optional<unsigned char> modemState;  // from the last NOTIFY-MODEMSTATE
  std::vector<std::string> serverCommands;  // com port subcommands from the server
  std::vector<std::string> optionReplies;   // WILL/WONT/DO/DONT with their option

 private:
  void Raw(const std::string& wire) {
    ASSERT_EQ(write(fd_, wire.data(), wire.size()), static_cast<ssize_t>(wire.size()));
  }
  void OnData(std::string_view bytes) override { data += bytes; }
  void OnRequest(std::uint8_t verb, std::uint8_t option) override {
    optionReplies.push_back(Bytes({verb, option}));
  }
  void OnSubnegotiation(std::uint8_t option, std::string_view body) override {
    if (option != kComPortOption || body.empty()) return;
    serverCommands.emplace_back(body);
    if (static_cast<unsigned char>(body[0]) == ServerCode(kNotifyModemState) && body.size() == 2)
      modemState = static_cast<unsigned char>(body[1]);
  }

  int fd_;
  StreamDecoder decoder_{256, StreamDecoder::BrokenSub::kEnds};
};

class TcpCaller {
 public:
  // receiveBuffer: a small socket buffer, for a caller whose window fills soon.
  explicit TcpCaller(int port, int receiveBuffer = 0) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    if (receiveBuffer) setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~TcpCaller() { Close(); }
  bool Connected() const { return connected_; }
  int Fd() const { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  void Send(const std::string& wire) {
    ASSERT_EQ(write(fd_, wire.data(), wire.size()), static_cast<ssize_t>(wire.size()));
  }
  bool WaitFor(const std::string& text) {
    for (auto until = Clock::now() + kPatience; !Contains(received, text);) {
      if (!ReadSome(fd_, received, until)) return Contains(received, text);
    }
    return true;
  }
  std::string received;

 private:
  int fd_;
  bool connected_ = false;
};

inline bool LogShows(const ModemProcess& modem, std::initializer_list<const char*> texts) {
  for (auto until = Clock::now() + kPatience; Clock::now() < until; usleep(10000)) {
    const std::string log = modem.Log();
    for (const char* text : texts) {
      if (Contains(log, text)) return true;
    }
  }
  return false;
}

inline int PortFrom(const fs::path& file) {
  for (auto until = Clock::now() + kPatience; Clock::now() < until; usleep(5000)) {
    std::ifstream f(file);
    int port = 0;
    if (f >> port && port > 0) return port;
  }
  return 0;
}

inline long RssKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

}  // namespace tw::twmodem_test
