// The tone is made by a thread of its own that writes 5 ms blocks of a square wave while a
// frequency is set and stops writing (the device drains) while silent. The device is opened
// on the first tone, and the sound library is loaded only then (dlopen), so a switch that
// never rings neither touches its sound card nor holds the library in its memory; ALSA's own
// complaints are kept off the terminal.
#include "platform/linux/alsa_tone.h"

#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace tw::linux_platform {

namespace {

constexpr unsigned kRate = 22050;
constexpr unsigned kBlockFrames = kRate / 200;  // 5 ms

void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The calls the tone makes, from the library loaded on the first tone.
struct AlsaCalls {
  decltype(&snd_lib_error_set_handler) setErrorHandler = nullptr;
  decltype(&snd_pcm_open) open = nullptr;
  decltype(&snd_pcm_set_params) setParams = nullptr;
  decltype(&snd_pcm_writei) writei = nullptr;
  decltype(&snd_pcm_prepare) prepare = nullptr;
  decltype(&snd_pcm_close) close = nullptr;

  // False when the library or one of its calls is missing (then there is no tone).
  bool Load() {
    void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
    const auto get = [lib](auto& call, const char* name) {
      call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(dlsym(lib, name));
      return call != nullptr;
    };
    // Kept loaded for the program's life: the tone's thread may still be writing at the end.
    return get(setErrorHandler, "snd_lib_error_set_handler") && get(open, "snd_pcm_open") &&
           get(setParams, "snd_pcm_set_params") && get(writei, "snd_pcm_writei") &&
           get(prepare, "snd_pcm_prepare") && get(close, "snd_pcm_close");
  }
};

class AlsaTone : public Speaker {
 public:
  AlsaTone() = default;
  ~AlsaTone() override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (pcm_) alsa_.close(pcm_);
  }

  void Sound(unsigned hz) override {
    if (hz < kLowestAudibleHz) hz = 0;
    if (hz && !Ready()) return;
    {
      std::lock_guard<std::mutex> lock(mu_);
      hz_ = hz;
    }
    cv_.notify_all();
  }
  void NoSound() override { Sound(0); }
  // No sound card (a container, a server): the device does not open.
  bool Audible() override { return Ready(); }

 private:
  bool Ready() {
    if (failed_) return false;
    if (pcm_) return true;
    if (!alsa_.Load()) {
      failed_ = true;
      return false;
    }
    alsa_.setErrorHandler(QuietAlsa);
    if (alsa_.open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, 0) < 0 ||
        alsa_.setParams(pcm_, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kRate, 1,
                        30000) < 0) {
      if (pcm_) alsa_.close(pcm_);
      pcm_ = nullptr;
      failed_ = true;
      return false;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
  }

  void Run() {
    std::vector<std::int16_t> block(kBlockFrames);
    double phase = 0;
    for (;;) {
      unsigned hz;
      {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [this] { return stop_ || hz_ != 0; });
        if (stop_) return;
        hz = hz_;
      }
      for (auto& s : block) {
        s = phase < 0.5 ? 6000 : -6000;
        phase += static_cast<double>(hz) / kRate;
        if (phase >= 1.0) phase -= 1.0;
      }
      if (alsa_.writei(pcm_, block.data(), kBlockFrames) < 0) alsa_.prepare(pcm_);
    }
  }

  AlsaCalls alsa_;
  snd_pcm_t* pcm_ = nullptr;
  bool failed_ = false;
  std::thread thread_;
  std::mutex mu_;
  std::condition_variable cv_;
  unsigned hz_ = 0;
  bool stop_ = false;
};

}  // namespace

std::unique_ptr<Speaker> OpenAlsaTone() { return std::make_unique<AlsaTone>(); }

}  // namespace tw::linux_platform
