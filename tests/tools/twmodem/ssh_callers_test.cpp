// The real twmodem's SSH front door, called with libssh's client: SSH callers ring the hunt
// group's lines by the rule TCP callers do, pass every byte value both ways, and end their
// calls both ways; the closed door, the refusals and the host key's rules; and a hostile
// crowd before authentication costs little and keeps no real caller waiting.
#include <crypt.h>
#include <libssh/libssh.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <iterator>
#include <memory>
#include <thread>

#include "tests/tools/twmodem/modem_harness.h"
#include "tools/twmodem/hunt.h"

namespace {

using namespace tw::twmodem_test;

// The host key of the tests' own door, made by the first modem of each test: beside the
// port file.
constexpr char kKeyName[] = "ssh_host_ed25519_key";
// "secret" under SHA-512 crypt, salt "tarnwick".
constexpr char kSecretHash[] =
    "$6$tarnwick$zAxhY7tF03002H0NnNBeOmlveWl1naTxgHfIZ0c/oa7nb/EWI6y35ogld2wkFSA2DEEiPlHBgC2Dh5u/spZ/M/";

// The CPU time a process has used, in milliseconds.
long CpuMs(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(all.substr(all.rfind(')') + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  long user = 0, system = 0;
  fields >> user >> system;
  return (user + system) * 1000 / sysconf(_SC_CLK_TCK);
}

long FromEnv(const char* name, long fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atol(v) : fallback;
}

// An SSH caller: connects, authenticates (none, or the password), opens a session channel
// with a pty and asks for a shell. Blocking, each wait bounded by kPatience.
class SshCaller {
 public:
  struct Login {
    Login(std::string name = "guest", std::optional<std::string> secret = std::nullopt,
          bool withShell = true)
        : user(std::move(name)), password(std::move(secret)), shell(withShell) {}
    std::string user;
    std::optional<std::string> password;  // none: the none method
    bool shell;                           // false: stop after authentication
  };
  SshCaller(int port, Login login) : session_(ssh_new()) {
    const long timeout = 5;
    int verbosity = SSH_LOG_NOLOG;
    bool noConfig = false;
    ssh_options_set(session_, SSH_OPTIONS_HOST, "127.0.0.1");
    ssh_options_set(session_, SSH_OPTIONS_PORT, &port);
    ssh_options_set(session_, SSH_OPTIONS_USER, login.user.c_str());
    ssh_options_set(session_, SSH_OPTIONS_TIMEOUT, &timeout);
    ssh_options_set(session_, SSH_OPTIONS_LOG_VERBOSITY, &verbosity);
    ssh_options_set(session_, SSH_OPTIONS_PROCESS_CONFIG, &noConfig);
    if (ssh_connect(session_) != SSH_OK) {
      error = ssh_get_error(session_);
      return;
    }
    const int auth = login.password
                         ? ssh_userauth_password(session_, nullptr, login.password->c_str())
                         : ssh_userauth_none(session_, nullptr);
    authenticated = auth == SSH_AUTH_SUCCESS;
    if (!authenticated || !login.shell) return;
    channel_ = OpenChannel();
    if (!channel_ || ssh_channel_request_pty_size(channel_, "ansi", 80, 25) != SSH_OK ||
        ssh_channel_request_shell(channel_) != SSH_OK) {
      error = ssh_get_error(session_);
      return;
    }
    shell = true;
  }
  ~SshCaller() {
    if (channel_) ssh_channel_free(channel_);
    ssh_disconnect(session_);
    ssh_free(session_);
  }
  SshCaller(const SshCaller&) = delete;
  SshCaller& operator=(const SshCaller&) = delete;

  ssh_session Session() { return session_; }
  ssh_channel Channel() { return channel_; }
  ssh_channel OpenChannel() {
    ssh_channel c = ssh_channel_new(session_);
    if (c && ssh_channel_open_session(c) == SSH_OK) return c;
    if (c) ssh_channel_free(c);
    return nullptr;
  }

  void Send(const std::string& bytes) {
    ASSERT_EQ(ssh_channel_write(channel_, bytes.data(), static_cast<uint32_t>(bytes.size())),
              static_cast<int>(bytes.size()));
  }
  // Reads until done() or the channel's end (then ended is set) or the time runs out.
  bool WaitFor(const std::function<bool()>& done) {
    for (auto until = Clock::now() + kPatience; !done() && !ended && Clock::now() < until;) {
      char buf[4096];
      const int n = ssh_channel_read_timeout(channel_, buf, sizeof buf, 0, 50);
      if (n > 0) received.append(buf, static_cast<std::size_t>(n));
      if (n < 0 || (n == 0 && ssh_channel_is_eof(channel_))) ended = true;
    }
    return done();
  }
  bool WaitFor(const std::string& text) {
    return WaitFor([&] { return Contains(received, text); });
  }
  // Until the far end has ended the channel; its exit status then (-1: none came).
  std::optional<int> WaitForEnd() {
    WaitFor([&] { return ended; });
    if (!ended) return std::nullopt;
    for (auto until = Clock::now() + kPatience; Clock::now() < until; usleep(10000)) {
      const int status = ssh_channel_get_exit_status(channel_);
      if (status != -1) return status;
    }
    return -1;
  }

  std::string error;
  bool authenticated = false;
  bool shell = false;
  bool ended = false;
  std::string received;

 private:
  ssh_session session_;
  ssh_channel channel_ = nullptr;
};

// A line whose switch waits for calls: a serial client that has set the modem up.
std::unique_ptr<ComPortClient> ListeningLine(const fs::path& socket, const char* init = "ATE0\r") {
  auto line = std::make_unique<ComPortClient>(socket);
  line->Open();
  line->Write(init);
  EXPECT_TRUE(line->WaitForText("OK\r\n"));
  line->data.clear();
  return line;
}

std::vector<std::string> SshModemArgs(std::vector<std::string> more = {}) {
  std::vector<std::string> args = {"-t", "0", "--ssh-port", "auto", "--ssh-port-file", "ssh.port"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

// Answers the ring on the line; true once the modem says CONNECT.
bool Answer(ComPortClient& line) {
  if (!line.WaitForText("RING")) return false;
  line.Write("ATA\r");
  return line.WaitForText("CONNECT 2400");
}

TEST(TwmodemSsh, ACallIsEightBitCleanAndEndsFromEitherSide) {
  TempDir dir;
  ModemProcess modem(dir, SshModemArgs());
  ASSERT_TRUE(modem.Serving(dir / "COM1")) << modem.Log();
  const int port = PortFrom(dir / "ssh.port");
  ASSERT_GT(port, 0) << modem.Log();
  EXPECT_TRUE(LogShows(modem, {"SSH host key ssh-ed25519 SHA256:"})) << modem.Log();
  struct stat st{};
  ASSERT_EQ(stat((dir / kKeyName).c_str(), &st), 0) << "the key is made beside the port file";
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto line = ListeningLine(dir / "COM1", "ATE0+VCID=1\r");
  std::string everyByte;
  for (int i = 0; i < 256; ++i) everyByte += static_cast<char>(i);

  // The line hangs up: the caller's channel ends as a shell's does.
  {
    SshCaller caller(port, {"sysop-7"});
    ASSERT_TRUE(caller.shell) << caller.error << modem.Log();
    ASSERT_TRUE(line->WaitForText("NAME = sysop-7\r\n")) << line->data;
    EXPECT_TRUE(Contains(line->data, "NMBR = 127.0.0.1:")) << line->data;
    ASSERT_TRUE(Answer(*line)) << modem.Log();
    line->data.clear();
    // A call waits on its descriptors: no time goes by while nobody speaks.
    const long idle = CpuMs(modem.Pid());
    usleep(500 * 1000);
    EXPECT_LT(CpuMs(modem.Pid()) - idle, 100) << "the modem spins in a quiet call";
    // The caller's window changes: taken, said once, nothing on the line.
    ssh_channel_change_pty_size(caller.Channel(), 132, 43);
    ssh_channel_change_pty_size(caller.Channel(), 100, 30);
    caller.Send(everyByte);
    line->Write(everyByte);
    EXPECT_TRUE(caller.WaitFor(everyByte)) << "line to caller, byte for byte";
    EXPECT_TRUE(line->WaitForText(everyByte)) << "caller to line, byte for byte";
    EXPECT_EQ(caller.received, everyByte) << "nothing added, nothing escaped";
    EXPECT_EQ(line->data, everyByte) << "nothing of the window changes";
    EXPECT_EQ(Count(modem.Log(), "window size"), 1u) << modem.Log();
    line->SetControl(kDtrOff);
    ASSERT_TRUE(line->WaitForText("NO CARRIER")) << modem.Log();
    EXPECT_EQ(caller.WaitForEnd(), std::optional<int>(0)) << modem.Log();
  }
  line->SetControl(kDtrOn);
  line->data.clear();
  line->Write("ATE0\r");
  ASSERT_TRUE(line->WaitForText("OK\r\n"));
  line->data.clear();

  // The caller hangs up: the line loses its carrier.
  {
    SshCaller caller(port, {"guest"});
    ASSERT_TRUE(caller.shell) << caller.error;
    ASSERT_TRUE(Answer(*line)) << modem.Log();
  }
  EXPECT_TRUE(line->WaitForText("NO CARRIER")) << modem.Log();
  EXPECT_TRUE(LogShows(modem, {"SSH caller guest@127.0.0.1:"})) << modem.Log();
}

// SSH and telnet callers in one hunt group: each rings the first line that listens and is
// free, in order of arrival; with none, BUSY, the same text for both.
TEST(TwmodemSsh, SshAndTelnetCallersShareTheLinesByOneRule) {
  TempDir dir;
  ModemProcess modem(dir, {"-l", "COM1", "-l", "COM2", "-l", "COM3", "-t", "auto", "--port-file",
                           "tcp.port", "--raw-tcp", "--ssh-port", "auto", "--ssh-port-file",
                           "ssh.port"});
  ASSERT_TRUE(modem.Serving(dir / "COM3")) << modem.Log();
  const int tcp = PortFrom(dir / "tcp.port"), ssh = PortFrom(dir / "ssh.port");
  ASSERT_TRUE(tcp > 0 && ssh > 0) << modem.Log();
  auto one = ListeningLine(dir / "COM1"), two = ListeningLine(dir / "COM2"),
       three = ListeningLine(dir / "COM3");

  SshCaller first(ssh, {});
  ASSERT_TRUE(one->WaitForText("RING")) << modem.Log();
  TcpCaller second(tcp);
  ASSERT_TRUE(two->WaitForText("RING")) << modem.Log();
  SshCaller third(ssh, {});
  ASSERT_TRUE(three->WaitForText("RING")) << modem.Log();
  SshCaller fourth(ssh, {});
  ASSERT_TRUE(fourth.shell) << fourth.error;
  EXPECT_TRUE(fourth.WaitFor("BUSY\r\n")) << fourth.received;
  EXPECT_EQ(fourth.WaitForEnd(), std::optional<int>(0));
  TcpCaller fifth(tcp);
  EXPECT_TRUE(fifth.WaitFor("BUSY\r\n")) << fifth.received;

  // COM2's call ends; once its switch listens again, the next SSH caller rings there.
  second.Close();  // while it rings: the ringing stops, with no NO CARRIER
  ASSERT_TRUE(LogShows(modem, {" hung up"})) << modem.Log();
  two->data.clear();
  two->Write("ATE0\r");
  ASSERT_TRUE(two->WaitForText("OK\r\n"));
  two->data.clear();
  SshCaller sixth(ssh, {});
  EXPECT_TRUE(two->WaitForText("RING")) << modem.Log();
  EXPECT_FALSE(Contains(one->data + three->data, "NO CARRIER")) << "the others ring on";
}

// One limit an address for both doors: its SSH and telnet calls count together, and one
// over the limit hears BUSY at once, before any SSH word.
TEST(TwmodemSsh, AnAddressLimitCountsBothDoors) {
  TempDir dir;
  ModemProcess modem(dir, {"-t", "auto", "--port-file", "tcp.port", "--ssh-port", "auto",
                           "--ssh-port-file", "ssh.port", "-m", "2", "--limit-loopback",
                           "-n", "4"});
  ASSERT_TRUE(modem.Serving(dir / "COM1")) << modem.Log();
  const int tcp = PortFrom(dir / "tcp.port"), ssh = PortFrom(dir / "ssh.port");
  ASSERT_TRUE(tcp > 0 && ssh > 0) << modem.Log();
  TcpCaller first(ssh);
  first.Send("SSH-2.0-first\r\n");
  ASSERT_TRUE(first.WaitFor("SSH-2.0-")) << "the first is served";
  TcpCaller second(tcp);
  TcpCaller third(ssh);
  EXPECT_TRUE(third.WaitFor("BUSY\r\n")) << third.received;
  EXPECT_EQ(third.received.find("SSH-"), std::string::npos) << "BUSY before any SSH word";
  TcpCaller fourth(tcp);
  EXPECT_TRUE(fourth.WaitFor("BUSY\r\n")) << fourth.received;
  EXPECT_TRUE(LogShows(modem, {": busy, its address has started 2 calls this minute"}))
      << modem.Log();
}

TEST(TwmodemSsh, ThirtyTwoSshCallersOnThirtyTwoLinesAndTheNextHearsBusy) {
  constexpr int kLines = 32;
  TempDir dir;
  std::vector<std::string> args;
  for (int i = 1; i <= kLines; ++i) {
    args.push_back("-l");
    args.push_back("COM" + std::to_string(i));
  }
  args.push_back("-m");
  args.push_back("0");
  ModemProcess modem(dir, SshModemArgs(args));
  ASSERT_TRUE(modem.Serving(dir / ("COM" + std::to_string(kLines)).c_str())) << modem.Log();
  const int port = PortFrom(dir / "ssh.port");
  std::vector<std::unique_ptr<ComPortClient>> lines;
  for (int i = 1; i <= kLines; ++i)
    lines.push_back(ListeningLine(dir / ("COM" + std::to_string(i)).c_str()));

  std::vector<std::unique_ptr<SshCaller>> callers;
  for (int i = 0; i < kLines; ++i) {
    callers.push_back(std::make_unique<SshCaller>(port, SshCaller::Login{"n" + std::to_string(i)}));
    ASSERT_TRUE(callers.back()->shell) << i << ": " << callers.back()->error;
  }
  for (int i = 0; i < kLines; ++i) {
    ASSERT_TRUE(Answer(*lines[i])) << "line " << i + 1 << ": " << lines[i]->data;
    lines[i]->Write("node " + std::to_string(i + 1) + ".");
  }
  for (int i = 0; i < kLines; ++i) {
    EXPECT_TRUE(callers[i]->WaitFor("node " + std::to_string(i + 1) + ".")) << callers[i]->received;
  }
  SshCaller late(port, {"late"});
  EXPECT_TRUE(late.WaitFor("BUSY\r\n")) << late.received << modem.Log();
  EXPECT_EQ(late.WaitForEnd(), std::optional<int>(0));
}

// The closed door: only the users in the file, each with his own password; three wrong
// passwords end the connection; the none method is refused.
TEST(TwmodemSsh, TheUsersFileClosesTheDoor) {
  TempDir dir;
  std::ofstream(dir / "users") << "# name hash\nalice " << kSecretHash << "\n";
  ModemProcess modem(dir, SshModemArgs({"--ssh-users", "users"}));
  ASSERT_TRUE(modem.Serving(dir / "COM1")) << modem.Log();
  const int port = PortFrom(dir / "ssh.port");
  ASSERT_GT(port, 0) << modem.Log();
  EXPECT_TRUE(LogShows(modem, {"closed door: 1 users"})) << modem.Log();

  struct Case {
    const char* user;
    std::optional<std::string> password;
    bool in;
  };
  const Case cases[] = {
      {"alice", "secret", true},
      {"alice", std::nullopt, false},  // no password
      {"alice", "Secret", false},
      {"bob", "secret", false},        // not in the file
  };
  for (const Case& c : cases) {
    SshCaller caller(port, {c.user, c.password, false});
    EXPECT_EQ(caller.authenticated, c.in) << c.user << " " << c.password.value_or("(none)");
  }

  // Three wrong passwords on one connection, and it is closed.
  SshCaller guesser(port, {"alice", "one", false});
  ASSERT_FALSE(guesser.authenticated);
  ssh_userauth_password(guesser.Session(), nullptr, "two");
  ssh_userauth_password(guesser.Session(), nullptr, "three");
  EXPECT_NE(ssh_userauth_password(guesser.Session(), nullptr, "secret"), SSH_AUTH_SUCCESS)
      << "no fourth try";
  EXPECT_TRUE(LogShows(modem, {"3 wrong passwords, cut off"})) << modem.Log();
}

// A slow hash (many rounds of SHA-512 crypt) and a crowd guessing alice's password as fast as
// the door answers: the checks run beside the poll loop, so the line's modem answers at
// once, a telnet caller is rung in his usual time, and a caller with the right password,
// waiting his turn behind the guesses before his, still gets in and rings within 3 s.
TEST(TwmodemSsh, ACrowdOfWrongPasswordsHoldsUpNoLineAndNoCaller) {
  // Rounds for some 60 ms a hash on this machine (the modem's crypt is this crypt).
  crypt_data work{};
  auto hashTime = [&](long rounds, std::string* hash) {
    const std::string setting = "$6$rounds=" + std::to_string(rounds) + "$tarnwick$";
    const auto start = Clock::now();
    const char* got = crypt_rn("secret", setting.c_str(), &work, sizeof work);
    const auto took = Clock::now() - start;
    if (hash && got) *hash = got;
    return std::chrono::duration_cast<milliseconds>(took).count() + 1;
  };
  const long probe = 20000;
  const long rounds = std::clamp(probe * 60 / hashTime(probe, nullptr), 1000L, 5000000L);
  std::string slowHash;
  const long hashMs = hashTime(rounds, &slowHash);
  ASSERT_EQ(slowHash.rfind("$6$rounds=", 0), 0u) << slowHash;
  TempDir dir;
  std::ofstream(dir / "users") << "alice " << slowHash << "\n";
  ModemProcess modem(dir, {"-l", "COM1", "-l", "COM2", "-t", "auto", "--port-file", "tcp.port",
                           "--raw-tcp", "--ssh-port", "auto", "--ssh-port-file", "ssh.port",
                           "--ssh-users", "users", "-m", "0"});
  ASSERT_TRUE(modem.Serving(dir / "COM2")) << modem.Log();
  const int tcp = PortFrom(dir / "tcp.port"), ssh = PortFrom(dir / "ssh.port");
  ASSERT_TRUE(tcp > 0 && ssh > 0) << modem.Log();
  auto line = ListeningLine(dir / "COM1");
  auto other = ListeningLine(dir / "COM2");

  constexpr int kCrowd = 16;
  std::atomic<bool> stop{false};
  std::atomic<long> guesses{0}, guessedIn{0};
  std::vector<std::thread> crowd;
  for (int i = 0; i < kCrowd; ++i) {
    crowd.emplace_back([&] {
      while (!stop) {
        SshCaller c(ssh, {"alice", "guess", false});
        if (c.authenticated) ++guessedIn;
        ++guesses;
      }
    });
  }
  // Until the checks are behind: more guesses wait than are checked at once.
  for (auto until = Clock::now() + 5 * kPatience;
       Count(modem.Log(), "after 1 wrong password,") < 2 * kCrowd && Clock::now() < until;) {
    usleep(20000);
  }
  // The other line's modem, while they guess: it answers as it does when idle.
  long slowest = 0;
  for (int i = 0; i < 10; ++i) {
    other->data.clear();
    const auto start = Clock::now();
    other->Write("AT\r");
    EXPECT_TRUE(other->WaitForText("OK\r\n"));
    slowest = std::max<long>(slowest,
        std::chrono::duration_cast<milliseconds>(Clock::now() - start).count());
  }
  const auto ringStart = Clock::now();
  TcpCaller caller(tcp);
  EXPECT_TRUE(line->WaitForText("RING")) << modem.Log().substr(0, 2000);
  const long ringMs =
      std::chrono::duration_cast<milliseconds>(Clock::now() - ringStart).count();
  // The right password among the guesses: he waits behind those before him, and rings.
  const auto rightStart = Clock::now();
  other->data.clear();
  SshCaller alice(ssh, {"alice", "secret"});
  EXPECT_TRUE(alice.shell) << alice.error;
  EXPECT_TRUE(other->WaitForText("RING")) << modem.Log().substr(0, 2000);
  const long rightMs =
      std::chrono::duration_cast<milliseconds>(Clock::now() - rightStart).count();
  stop = true;
  for (std::thread& t : crowd) t.join();
  std::cout << kCrowd << " guessing, a hash " << hashMs << " ms (" << rounds
            << " rounds), " << guesses << " guesses: the line's modem answered within "
            << slowest << " ms, a telnet caller rung after " << ringMs
            << " ms, the right password's caller rung after " << rightMs << " ms\n";
  EXPECT_EQ(guessedIn, 0);
  EXPECT_LT(ringMs, 3000) << "rung late";
  EXPECT_LT(rightMs, 3000) << "the right password's caller rung late";
  // In the poll loop, the checks held the line up for the crowd's hashes in turn.
  EXPECT_LT(slowest, 3 * hashMs + 100) << "the line waited for the hashes";
  EXPECT_GE(Count(modem.Log(), "after 1 wrong password,"), static_cast<std::size_t>(2 * kCrowd));
}

// A users file that would not do what the sysop meant stops the start, saying which line.
TEST(TwmodemSsh, AUsersFileWithAFaultStopsTheStart) {
  const std::string hash = kSecretHash;
  struct Case {
    const char* what;
    std::string text;
    const char* said;
  };
  const Case cases[] = {
      {"no hash", "alice\n", "users line 1: want NAME HASH"},
      {"three words", "alice " + hash + " extra\n", "users line 1: want NAME HASH"},
      {"a locked entry", "# locked\nalice !" + hash + "\n", "users line 2: '!"},
      {"a name twice", "alice " + hash + "\nalice " + hash + "\n", "alice is given twice"},
      {"nobody", "# nobody yet\n\n", "no users: every caller would be refused"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    std::ofstream(dir / "users") << c.text;
    ModemProcess modem(dir, SshModemArgs({"--ssh-users", "users"}));
    const auto status = modem.Wait();
    ASSERT_TRUE(status && WIFEXITED(*status)) << c.what;
    EXPECT_EQ(WEXITSTATUS(*status), 2) << c.what << ": " << modem.Log();
    EXPECT_TRUE(Contains(modem.Log(), c.said)) << c.what << ": " << modem.Log();
  }
}

// Anything but a shell is refused, and said once in the log.
TEST(TwmodemSsh, EverythingButAShellIsRefused) {
  TempDir dir;
  ModemProcess modem(dir, SshModemArgs());
  ASSERT_TRUE(modem.Serving(dir / "COM1")) << modem.Log();
  const int port = PortFrom(dir / "ssh.port");
  ASSERT_GT(port, 0) << modem.Log();

  struct Case {
    const char* what;
    std::function<bool(SshCaller&)> ask;  // true when the modem granted it
    const char* logged;
  };
  const Case cases[] = {
      {"exec", [](SshCaller& c) {
         ssh_channel ch = c.OpenChannel();
         const bool ok = ch && ssh_channel_request_exec(ch, "id") == SSH_OK;
         if (ch) ssh_channel_free(ch);
         return ok;
       }, "a command (exec) refused"},
      {"sftp", [](SshCaller& c) {
         ssh_channel ch = c.OpenChannel();
         const bool ok = ch && ssh_channel_request_subsystem(ch, "sftp") == SSH_OK;
         if (ch) ssh_channel_free(ch);
         return ok;
       }, "the sftp subsystem refused"},
      {"-L", [](SshCaller& c) {
         ssh_channel ch = ssh_channel_new(c.Session());
         const bool ok = ssh_channel_open_forward(ch, "127.0.0.1", 22, "127.0.0.1", 5555) == SSH_OK;
         ssh_channel_free(ch);
         return ok;
       }, "port forwarding (-L) refused"},
      {"-R", [](SshCaller& c) {
         int bound = 0;
         return ssh_channel_listen_forward(c.Session(), "127.0.0.1", 0, &bound) == SSH_OK;
       }, "remote port forwarding (-R) refused"},
      {"X11", [](SshCaller& c) {
         ssh_channel ch = c.OpenChannel();
         const bool ok = ch && ssh_channel_request_x11(ch, 0, nullptr, nullptr, 0) == SSH_OK;
         if (ch) ssh_channel_free(ch);
         return ok;
       }, "X11 forwarding refused"},
      {"agent", [](SshCaller& c) {
         // Asked with no answer wanted: refused by never opening an agent channel.
         ssh_channel ch = c.OpenChannel();
         if (ch) ssh_channel_request_auth_agent(ch);
         if (ch) ssh_channel_free(ch);
         return false;
       }, "agent forwarding refused"},
      {"second channel", [](SshCaller& c) {
         ssh_channel first = c.OpenChannel();
         ssh_channel second = c.OpenChannel();
         const bool ok = first && second;
         if (first) ssh_channel_free(first);
         if (second) ssh_channel_free(second);
         return ok;
       }, "a second channel refused"},
  };
  for (const Case& c : cases) {
    const std::size_t before = Count(modem.Log(), c.logged);
    SshCaller caller(port, {"guest", std::nullopt, false});
    ASSERT_TRUE(caller.authenticated) << caller.error;
    EXPECT_FALSE(c.ask(caller)) << c.what << " was granted";
    EXPECT_FALSE(c.ask(caller)) << c.what << " was granted the second time";
    EXPECT_TRUE(LogShows(modem, {c.logged})) << c.what << "\n" << modem.Log();
    EXPECT_EQ(Count(modem.Log(), c.logged), before + 1) << c.what << ": said once a connection";
  }
  EXPECT_FALSE(Contains(modem.Log(), "rings")) << "nothing of them reached the line";
}

// The host key: made once with mode 600 and kept; a key others may read, or a link another
// user owns, is refused with exit status 2.
TEST(TwmodemSsh, AHostKeyOthersMayReadIsRefused) {
  TempDir dir;
  std::string fingerprint;
  // Each modem here writes the same log file: the last one's goes first, so that none of
  // its lines is taken for the new one's.
  const auto freshLog = [&] { fs::remove(dir / "twmodem.log"); };
  for (int start = 0; start < 2; ++start) {
    freshLog();
    ModemProcess modem(dir, SshModemArgs());
    ASSERT_TRUE(modem.Serving(dir / "COM1")) << modem.Log();
    ASSERT_TRUE(LogShows(modem, {"SSH host key "})) << modem.Log();
    const std::string log = modem.Log();
    const auto at = log.find("SSH host key ");
    const std::string said = log.substr(at, log.find('\n', at) - at);
    EXPECT_EQ(Contains(log, "made a new SSH host key"), start == 0) << log;
    if (start == 0) fingerprint = said;
    EXPECT_EQ(said, fingerprint) << "the same key the second time";
    modem.Wait(SIGTERM);
  }

  // A key the sysop made with OpenSSH's ssh-keygen: taken, and its fingerprint in the log
  // is the one ssh-keygen shows (what the callers' ssh will show them).
  const std::string made = (dir.Path() / "sysop_key").string();
  if (std::system(("ssh-keygen -q -t ed25519 -N '' -C '' -f " + made + " 2>/dev/null").c_str()) == 0) {
    freshLog();
    ModemProcess modem(dir, SshModemArgs({"--ssh-host-key", "sysop_key"}));
    ASSERT_TRUE(LogShows(modem, {"SSH host key "})) << modem.Log();
    FILE* keygen = popen(("ssh-keygen -l -E sha256 -f " + made + ".pub").c_str(), "r");
    char shown[256] = {};
    const bool read = keygen && std::fgets(shown, sizeof shown, keygen);
    if (keygen) pclose(keygen);
    ASSERT_TRUE(read);
    std::istringstream words(shown);
    std::string bits, hash;
    words >> bits >> hash;  // "256 SHA256:... comment (ED25519)"
    EXPECT_TRUE(Contains(modem.Log(), "SSH host key ssh-ed25519 " + hash)) << hash << "\n"
                                                                          << modem.Log();
    modem.Wait(SIGTERM);
  }

  auto exitOf = [&](const std::vector<std::string>& args) -> std::optional<int> {
    freshLog();
    ModemProcess modem(dir, SshModemArgs(args));
    const auto status = modem.Wait();
    if (!status || !WIFEXITED(*status)) return std::nullopt;
    EXPECT_TRUE(Contains(modem.Log(), "not used") || Contains(modem.Log(), "not followed"))
        << modem.Log();
    return WEXITSTATUS(*status);
  };
  chmod((dir / kKeyName).c_str(), 0644);
  EXPECT_EQ(exitOf({}), std::optional<int>(2)) << "the made key, now world-readable";
  EXPECT_EQ(exitOf({"--ssh-host-key", kKeyName}), std::optional<int>(2)) << "given by name";
  chmod((dir / kKeyName).c_str(), 0600);
  if (geteuid() == 0) {
    // A link at the key's name that another user owns is not followed.
    ASSERT_EQ(symlink(kKeyName, (dir / "planted").c_str()), 0);
    ASSERT_EQ(lchown((dir / "planted").c_str(), 4242, 4242), 0);
    EXPECT_EQ(exitOf({"--ssh-host-key", "planted"}), std::optional<int>(2));
  }
}

// Hostile connections, all at once: some stop in the key exchange, some fail to authenticate,
// some authenticate and ask for a command, a subsystem and a forwarding. The modem's memory
// grows by a bounded amount over its own baseline, each refusal is in the log, and a real
// caller among them is rung within 3 s. (bench/ssh_hostile.sh runs it with the full crowd:
// TW_HOSTILE_STUCK, TW_HOSTILE_FAILING, TW_HOSTILE_ASKING.)
// More connections than the screening holds, each saying nothing or only part of its version
// line (one that has not sent the whole line holds only a descriptor here, is sent nothing,
// and never qualifies by time): those screened longest give their places up and are closed,
// and a real caller after them is rung, not refused as one too many.
TEST(TwmodemSsh, ACrowdThatSaysNothingCannotKeepACallerOut) {
  constexpr std::size_t kCrowd = tw::twmodem::kMaxScreened + 40;
  rlimit files{};
  getrlimit(RLIMIT_NOFILE, &files);
  if (files.rlim_max < 2 * kCrowd + 200) GTEST_SKIP() << "too few descriptors for the crowd";
  const rlimit before = files;
  files.rlim_cur = std::max<rlim_t>(files.rlim_cur, 2 * kCrowd + 200);
  setrlimit(RLIMIT_NOFILE, &files);  // the modem's too, started after
  TempDir dir;
  ModemProcess modem(dir, SshModemArgs({"-m", "0"}));
  ASSERT_TRUE(modem.Serving(dir / "COM1")) << modem.Log();
  const int port = PortFrom(dir / "ssh.port");
  ASSERT_GT(port, 0) << modem.Log();
  auto line = ListeningLine(dir / "COM1");
  std::vector<std::unique_ptr<TcpCaller>> crowd;
  for (std::size_t i = 0; i < kCrowd; ++i) {
    crowd.push_back(std::make_unique<TcpCaller>(port));
    ASSERT_TRUE(crowd.back()->Connected()) << i;
    if (i % 2) crowd.back()->Send("SSH-2.0-");
  }
  // The first forty were displaced by the last forty: closed, with nothing of the modem's.
  const auto until = Clock::now() + kPatience;
  for (std::size_t i = 0; i < 40; ++i) {
    std::string got;
    while (ReadSome(crowd[i]->Fd(), got, until)) {}
    char c;
    EXPECT_EQ(recv(crowd[i]->Fd(), &c, 1, MSG_PEEK | MSG_DONTWAIT), 0) << i << " still open";
    EXPECT_TRUE(got.empty() || got == "BUSY\r\n") << i << ": " << got;
  }
  char c;
  EXPECT_LT(recv(crowd[40]->Fd(), &c, 1, MSG_PEEK | MSG_DONTWAIT), 0) << "the 41st is screened";
  {
    // Once he is in, the modem has seen what the crowd sent; he took the 41st's place.
    SshCaller first(port, {"guest", std::nullopt, false});
    EXPECT_TRUE(first.authenticated) << first.error;
  }
  for (std::size_t i : {41ul, 100ul, 101ul, kCrowd - 1}) {
    EXPECT_LT(recv(crowd[i]->Fd(), &c, 1, MSG_PEEK | MSG_DONTWAIT), 0) << i << " is screened";
  }
  {
    SshCaller caller(port, {});
    EXPECT_TRUE(caller.shell) << caller.error << "\n" << modem.Log().substr(0, 2000);
    EXPECT_TRUE(line->WaitForText("RING")) << modem.Log().substr(0, 2000);
  }
  crowd.clear();
  setrlimit(RLIMIT_NOFILE, &before);
}

TEST(TwmodemSsh, AHostileCrowdIsBoundedAndARealCallerGetsThrough) {
  const long kStuck = FromEnv("TW_HOSTILE_STUCK", 150);
  const long kFailing = FromEnv("TW_HOSTILE_FAILING", 60);
  const long kAsking = FromEnv("TW_HOSTILE_ASKING", 20);
  TempDir dir;
  std::ofstream(dir / "users") << "alice " << kSecretHash << "\n";
  // Freed memory counts as free (a sanitizer's quarantine would hold it): the bound is on
  // what the modem keeps.
  const char* asan = std::getenv("ASAN_OPTIONS");
  setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":quarantine_size_mb=0").c_str(), 1);
  ModemProcess modem(dir, SshModemArgs({"--ssh-users", "users", "-m", "0"}));
  ASSERT_TRUE(modem.Serving(dir / "COM1")) << modem.Log();
  const int port = PortFrom(dir / "ssh.port");
  ASSERT_GT(port, 0) << modem.Log();
  auto line = ListeningLine(dir / "COM1");
  auto call = [&] {
    const auto start = Clock::now();
    SshCaller caller(port, {"alice", "secret"});
    EXPECT_TRUE(caller.shell) << caller.error;
    const bool rang = line->WaitForText("RING");
    const auto took = Clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(3)) << "rung late";
    std::cout << "a real caller rung after "
              << std::chrono::duration_cast<milliseconds>(took).count() << " ms\n";
    line->SetControl(kDtrOff);
    line->SetControl(kDtrOn);
    line->Write("ATE0\r");
    line->WaitForText("OK\r\n");
    line->data.clear();
    return rang;
  };
  ASSERT_TRUE(call()) << modem.Log();
  const long baseline = RssKiB(modem.Pid());

  // Stuck: the client's version line, then nothing more. A third of them first, for what
  // one costs in this build.
  std::vector<int> stuck;
  auto stick = [&](long count) {
    const std::size_t from = stuck.size();
    for (long i = 0; i < count; ++i) {
      TcpCaller c(port);
      if (!c.Connected()) break;
      c.Send("SSH-2.0-stuck\r\n");
      stuck.push_back(dup(c.Fd()));
    }
    // Until the modem has answered each with its own version line: it has a session.
    for (std::size_t i = from; i < stuck.size(); ++i) {
      std::string got;
      ReadSome(stuck[i], got, Clock::now() + kPatience);
    }
  };
  stick(kStuck / 3);
  usleep(300 * 1000);
  const long third = RssKiB(modem.Pid());
  stick(kStuck - kStuck / 3);
  usleep(300 * 1000);
  const long stuckRss = RssKiB(modem.Pid());
  std::atomic<long> refused{0}, denied{0};
  std::thread failing([&] {
    for (long i = 0; i < kFailing; ++i) {
      SshCaller c(port, {i % 2 ? "alice" : "mallory", "guess", false});
      if (!c.authenticated) ++refused;
    }
  });
  // One request a connection (a second channel would be refused as such).
  std::thread asking([&] {
    for (long i = 0; i < kAsking; ++i) {
      SshCaller c(port, {"alice", "secret", false});
      ssh_channel ch = i % 3 == 2 ? ssh_channel_new(c.Session()) : c.OpenChannel();
      if (!ch) continue;
      const int rc = i % 3 == 0   ? ssh_channel_request_exec(ch, "id")
                     : i % 3 == 1 ? ssh_channel_request_subsystem(ch, "sftp")
                                  : ssh_channel_open_forward(ch, "127.0.0.1", 22, "127.0.0.1", 5555);
      if (rc != SSH_OK) ++denied;
      ssh_channel_free(ch);
    }
  });
  EXPECT_TRUE(call()) << "a real caller among them";
  failing.join();
  asking.join();
  EXPECT_EQ(refused, kFailing);
  EXPECT_EQ(denied, kAsking);
  const long after = RssKiB(modem.Pid());
  std::cout << kStuck << " stuck in the key exchange, " << kFailing << " failing, " << kAsking
            << " asking: RSS " << baseline << " KiB before, " << stuckRss
            << " KiB with the stuck ones (" << (stuckRss - baseline) * 1024 / std::max(kStuck, 1L)
            << " bytes each), " << after << " KiB after the rest\n";
  // What a third of the stuck ones cost, in this build, bounds the rest: each holds its own
  // share and no more (with a megabyte for the allocator's steps), and the failing and
  // asking ones, gone by now, hold nothing much longer than they lived.
  EXPECT_LT(stuckRss - baseline, 4 * (third - baseline) + 1024)
      << "RSS " << baseline << ", " << third << " with a third, " << stuckRss << " with all";
  EXPECT_LT(after - stuckRss, 4 * (third - baseline) + 2048) << "RSS went to " << after;
  const std::string log = modem.Log();
  const auto share = [&](long k) { return static_cast<std::size_t>((kAsking + 2 - k) / 3); };
  EXPECT_EQ(Count(log, "a command (exec) refused"), share(0)) << log;
  EXPECT_EQ(Count(log, "the sftp subsystem refused"), share(1));
  EXPECT_EQ(Count(log, "port forwarding (-L) refused"), share(2));
  // Each failed login is told when its connection goes.
  for (auto until = Clock::now() + kPatience;
       Count(modem.Log(), "after 1 wrong password,") < static_cast<std::size_t>(kFailing) &&
       Clock::now() < until;) {
    usleep(20000);
  }
  EXPECT_EQ(Count(modem.Log(), "after 1 wrong password,"), static_cast<std::size_t>(kFailing));
  // Connections that come and go without a word (a port scan) leave nothing in the log.
  for (int i = 0; i < 100; ++i) TcpCaller(port).Close();
  SshCaller last(port, {"alice", "guess", false});
  ASSERT_FALSE(last.authenticated);
  ssh_disconnect(last.Session());
  for (auto until = Clock::now() + kPatience;
       Count(modem.Log(), "before a shell") < static_cast<std::size_t>(kFailing + kAsking + 1) &&
       Clock::now() < until;) {
    usleep(20000);
  }
  EXPECT_EQ(Count(modem.Log(), "before a shell"),
            static_cast<std::size_t>(kFailing + kAsking + 1)) << "one line each, no more";
  for (int fd : stuck) close(fd);
  EXPECT_FALSE(Contains(line->data, "RING")) << "none of them rang";
}

}  // namespace
