// twdemobbs: a tiny BBS for the demo. The loop script starts it after the switch has handed
// over a caller: it opens the same line (./COM1), greets the caller with the speed it was
// given, echoes one line back, says goodbye and hangs up by dropping DTR. Given "local", it
// greets the sysop on the terminal instead.
//
//   twdemobbs SPEED|local [PORT]
#include <condition_variable>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "platform/linux/line_backends.h"
#include "platform/linux/linux_platform.h"

namespace {

using namespace std::chrono_literals;

// Received bytes, handed over from the line's reader.
class Inbox {
 public:
  void Put(std::uint8_t b) {
    std::lock_guard<std::mutex> lock(mu_);
    bytes_.push_back(b);
    cv_.notify_all();
  }
  // The next byte, or -1 when none came within the time.
  int Take(std::chrono::milliseconds within) {
    std::unique_lock<std::mutex> lock(mu_);
    if (!cv_.wait_for(lock, within, [this] { return !bytes_.empty(); })) return -1;
    const int b = bytes_.front();
    bytes_.pop_front();
    return b;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::uint8_t> bytes_;
};

void Send(tw::LineBackend& line, const std::string& text) {
  for (unsigned char c : text) line.Send(c);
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
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: twdemobbs SPEED|local [PORT]\n");
    return 2;
  }
  if (std::strcmp(argv[1], "local") == 0) return Local();
  const int port = argc == 3 ? std::atoi(argv[2]) : 1;

  Inbox inbox;
  tw::linux_platform::LinuxLineOpener opener;
  std::string why;
  auto line = opener.Open(port, &why);
  if (!line) {
    std::fprintf(stderr, "twdemobbs: cannot open COM%d: %s\n", port, why.c_str());
    return 1;
  }
  line->Start([&inbox](std::uint8_t b) { inbox.Put(b); });
  line->RaiseDtrRts();
  std::printf("twdemobbs: a caller at %s bps on COM%d\n", argv[1], port);
  std::fflush(stdout);

  Send(*line, "\r\nWelcome to the Tarnwick demo BBS. You are connected at " +
                  std::string(argv[1]) + " bps.\r\nType a line and press Enter: ");
  std::string said;
  const auto deadline = std::chrono::steady_clock::now() + 45s;
  while (std::chrono::steady_clock::now() < deadline && line->Lines().dcd) {
    const int b = inbox.Take(200ms);
    if (b < 0) continue;
    if (b == '\r' || b == '\n') {
      if (!said.empty()) break;
      continue;
    }
    if (b == 8 || b == 127) {
      if (!said.empty()) {
        said.pop_back();
        Send(*line, "\b \b");
      }
      continue;
    }
    if (b >= 32 && said.size() < 70) {
      said += static_cast<char>(b);
      line->Send(static_cast<std::uint8_t>(b));
    }
  }
  if (line->Lines().dcd) {
    Send(*line, "\r\nYou said: " + said + "\r\nThanks for calling. Goodbye!\r\n");
    std::this_thread::sleep_for(500ms);
  }
  std::printf("twdemobbs: the caller said \"%s\"; hanging up\n", said.c_str());
  line->DropDtr();  // hang up, as a modem set to AT&D2 does
  std::this_thread::sleep_for(300ms);
  line->RaiseDtrRts();  // ready for the next call
  line->Close();
  return 0;
}
