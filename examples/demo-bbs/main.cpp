// twdemobbs: a tiny BBS for the demo, written as any BBS or door is: a terminal program on
// its standard input and output, with no idea what kind of line is behind them. The loop
// script runs it after the switch has handed over a caller, under twline when the line is
// not a tty. It greets the caller with the speed it was given, echoes what is typed key by
// key (the terminal is raw, so no Enter is needed for a key to show), and after one line says
// goodbye and ends; twline then drops DTR and the modem hangs up. A hang-up from the caller's
// side ends it at once (SIGHUP, or the end of its input). Given "local", it greets the sysop.
//
//   twdemobbs SPEED|local
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long a caller may think before the BBS gives up on him.
constexpr auto kIdleLimit = 45s;
constexpr std::size_t kLineLimit = 70;

volatile sig_atomic_t hungUp = 0;
void OnHangUp(int) { hungUp = 1; }

// The terminal in raw mode while the BBS runs (every key as typed, no echo by the
// terminal, bytes out as written), and back as found at the end.
class RawTerminal {
 public:
  RawTerminal() {
    if (tcgetattr(STDIN_FILENO, &found_) != 0) return;
    termios raw = found_;
    cfmakeraw(&raw);
    active_ = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
  }
  ~RawTerminal() {
    if (active_) tcsetattr(STDIN_FILENO, TCSANOW, &found_);
  }

 private:
  termios found_{};
  bool active_ = false;
};

bool Say(const std::string& text) {
  std::size_t done = 0;
  while (done < text.size() && !hungUp) {
    const ssize_t n = write(STDOUT_FILENO, text.data() + done, text.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return !hungUp;
}

// The next key, or -1 when the caller is gone or was silent too long.
int NextKey(Clock::time_point deadline) {
  while (!hungUp) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return -1;
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    unsigned char c = 0;
    if (read(STDIN_FILENO, &c, 1) != 1) return -1;
    return c;
  }
  return -1;
}

int Local() {
  std::printf("\n  Tarnwick demo BBS: local logon.\n  Welcome, sysop. The BBS would run here; "
              "back to the switch in 3 seconds.\n\n");
  std::fflush(stdout);
  std::this_thread::sleep_for(3s);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: twdemobbs SPEED|local\n");
    return 2;
  }
  if (std::strcmp(argv[1], "local") == 0) return Local();
  signal(SIGHUP, OnHangUp);
  signal(SIGPIPE, SIG_IGN);

  std::string said;
  {
    RawTerminal raw;
    if (!Say("\r\nWelcome to the Tarnwick demo BBS. You are connected at " +
             std::string(argv[1]) + " bps.\r\nType a line and press Enter: ")) {
      return 1;
    }
    const auto deadline = Clock::now() + kIdleLimit;
    for (int key; (key = NextKey(deadline)) >= 0;) {
      if (key == '\r' || key == '\n') {
        if (!said.empty()) break;
      } else if (key == 8 || key == 127) {
        if (!said.empty()) {
          said.pop_back();
          Say("\b \b");
        }
      } else if (key >= 32 && said.size() < kLineLimit) {
        said += static_cast<char>(key);
        Say(std::string(1, static_cast<char>(key)));
      }
    }
    if (!hungUp) Say("\r\nYou said: " + said + "\r\nThanks for calling. Goodbye!\r\n");
  }
  return hungUp ? 1 : 0;
}
