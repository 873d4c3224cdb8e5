// Speakers of a Linux machine. The PC speaker is an input-event device ("pcspkr") that takes
// EV_SND/SND_TONE events; where it is missing or not writable a square wave is played on
// the default ALSA device by a thread of its own; where neither works, silence.
#include <fcntl.h>
#include <linux/input.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/linux/linux_platform.h"
#include "platform/linux/alsa_tone.h"

namespace tw::linux_platform {

namespace {

class SilentSpeaker : public Speaker {
 public:
  void Sound(unsigned) override {}
  void NoSound() override {}
  bool Audible() override { return false; }
};

class EvdevSpeaker : public Speaker {
 public:
  explicit EvdevSpeaker(int fd) : fd_(fd) {}
  ~EvdevSpeaker() override {
    NoSound();
    ::close(fd_);
  }
  void Sound(unsigned hz) override { Tone(hz < kLowestAudibleHz ? 0 : hz); }
  void NoSound() override { Tone(0); }

 private:
  void Tone(unsigned hz) {
    input_event ev{};
    ev.type = EV_SND;
    ev.code = SND_TONE;
    ev.value = static_cast<int>(hz);
    [[maybe_unused]] ssize_t n = ::write(fd_, &ev, sizeof ev);
  }
  int fd_;
};

int OpenPcSpeakerDevice() {
  for (const char* path : {"/dev/input/by-path/platform-pcspkr-event-spkr"}) {
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd >= 0) return fd;
  }
  // Look for the device by name among the event devices.
  for (int i = 0; i < 32; ++i) {
    const std::string name = "/sys/class/input/event" + std::to_string(i) + "/device/name";
    const int nfd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (nfd < 0) continue;
    char buf[64] = {};
    [[maybe_unused]] ssize_t n = ::read(nfd, buf, sizeof buf - 1);
    ::close(nfd);
    if (std::strncmp(buf, "PC Speaker", 10) != 0) continue;
    const std::string dev = "/dev/input/event" + std::to_string(i);
    const int fd = ::open(dev.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd >= 0) return fd;
  }
  return -1;
}

}  // namespace

std::unique_ptr<Speaker> OpenSpeaker() {
  if (const int fd = OpenPcSpeakerDevice(); fd >= 0) return std::make_unique<EvdevSpeaker>(fd);
  if (auto alsa = OpenAlsaTone()) return alsa;
  return std::make_unique<SilentSpeaker>();
}

}  // namespace tw::linux_platform
