// Square waves through ALSA. One device handle is opened for the whole run, so a
// tune starts at once instead of waiting for the device to open. The library is
// loaded when the program starts rather than linked, so that a machine without ALSA
// still runs the program (silently).
#include "platform/alsaspeaker.h"

#include <cstdint>
#include <vector>

#ifdef SLOPSTER_HAVE_ALSA
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#endif

namespace slop {

namespace {

#ifdef SLOPSTER_HAVE_ALSA

// The entry points of libasound that the speaker uses, found at run time.
struct AlsaLib {
  decltype(&::snd_lib_error_set_handler) snd_lib_error_set_handler = nullptr;
  decltype(&::snd_pcm_open) snd_pcm_open = nullptr;
  decltype(&::snd_strerror) snd_strerror = nullptr;
  decltype(&::snd_pcm_nonblock) snd_pcm_nonblock = nullptr;
  decltype(&::snd_pcm_set_params) snd_pcm_set_params = nullptr;
  decltype(&::snd_pcm_hw_params_malloc) snd_pcm_hw_params_malloc = nullptr;
  decltype(&::snd_pcm_hw_params_current) snd_pcm_hw_params_current = nullptr;
  decltype(&::snd_pcm_hw_params_get_rate) snd_pcm_hw_params_get_rate = nullptr;
  decltype(&::snd_pcm_hw_params_free) snd_pcm_hw_params_free = nullptr;
  decltype(&::snd_pcm_close) snd_pcm_close = nullptr;
  decltype(&::snd_pcm_prepare) snd_pcm_prepare = nullptr;
  decltype(&::snd_pcm_writei) snd_pcm_writei = nullptr;
  decltype(&::snd_pcm_recover) snd_pcm_recover = nullptr;
  decltype(&::snd_pcm_drop) snd_pcm_drop = nullptr;
  decltype(&::snd_pcm_drain) snd_pcm_drain = nullptr;

  // Loads the library once; answers false (with the reason) when it is not there.
  static const AlsaLib* Get(std::string& error) {
    static const AlsaLib lib = Load();
    if (lib.snd_pcm_open == nullptr) {
      error = "the ALSA sound library (libasound.so.2) is not installed";
      return nullptr;
    }
    return &lib;
  }

 private:
  static AlsaLib Load() {
    AlsaLib lib;
    void* handle = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return lib;
    bool all = true;
    all = Find(handle, "snd_lib_error_set_handler", lib.snd_lib_error_set_handler) && all;
    all = Find(handle, "snd_pcm_open", lib.snd_pcm_open) && all;
    all = Find(handle, "snd_strerror", lib.snd_strerror) && all;
    all = Find(handle, "snd_pcm_nonblock", lib.snd_pcm_nonblock) && all;
    all = Find(handle, "snd_pcm_set_params", lib.snd_pcm_set_params) && all;
    all = Find(handle, "snd_pcm_hw_params_malloc", lib.snd_pcm_hw_params_malloc) && all;
    all = Find(handle, "snd_pcm_hw_params_current", lib.snd_pcm_hw_params_current) && all;
    all = Find(handle, "snd_pcm_hw_params_get_rate", lib.snd_pcm_hw_params_get_rate) && all;
    all = Find(handle, "snd_pcm_hw_params_free", lib.snd_pcm_hw_params_free) && all;
    all = Find(handle, "snd_pcm_close", lib.snd_pcm_close) && all;
    all = Find(handle, "snd_pcm_prepare", lib.snd_pcm_prepare) && all;
    all = Find(handle, "snd_pcm_writei", lib.snd_pcm_writei) && all;
    all = Find(handle, "snd_pcm_recover", lib.snd_pcm_recover) && all;
    all = Find(handle, "snd_pcm_drop", lib.snd_pcm_drop) && all;
    all = Find(handle, "snd_pcm_drain", lib.snd_pcm_drain) && all;
    if (!all) lib = AlsaLib{};
    return lib;  // the library stays loaded for the whole run
  }
  template <typename Fn>
  static bool Find(void* handle, const char* name, Fn& fn) {
    fn = reinterpret_cast<Fn>(::dlsym(handle, name));
    return fn != nullptr;
  }
};

// ALSA reports its errors on stderr, which would land in the middle of the screen;
// the caller learns of failures from the return codes instead.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

constexpr unsigned kWantedRate = 48000;
constexpr unsigned kLatencyUs = 100000;
constexpr std::int16_t kAmplitude = 8000;  // loud enough without being harsh

class AlsaSpeaker final : public Speaker {
 public:
  static std::unique_ptr<Speaker> Open(std::string& error) {
    const AlsaLib* lib = AlsaLib::Get(error);
    if (lib == nullptr) return nullptr;
    const AlsaLib& a = *lib;
    a.snd_lib_error_set_handler(QuietAlsa);
    snd_pcm_t* pcm = nullptr;
    // Opened without blocking, so a busy device is an answer rather than a hang.
    int err = a.snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0) {
      error = std::string("no sound device: ") + a.snd_strerror(err);
      return nullptr;
    }
    err = a.snd_pcm_nonblock(pcm, 0);
    if (err >= 0)
      err = a.snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kWantedRate, 1, kLatencyUs);
    unsigned rate = kWantedRate;
    if (err >= 0) {
      snd_pcm_hw_params_t* hw = nullptr;
      if (a.snd_pcm_hw_params_malloc(&hw) == 0) {
        int dir = 0;
        if (a.snd_pcm_hw_params_current(pcm, hw) == 0) a.snd_pcm_hw_params_get_rate(hw, &rate, &dir);
        a.snd_pcm_hw_params_free(hw);
      }
    }
    if (err < 0) {
      error = std::string("sound device refused the tone format: ") + a.snd_strerror(err);
      a.snd_pcm_close(pcm);
      return nullptr;
    }
    return std::unique_ptr<Speaker>(new AlsaSpeaker(a, pcm, rate));
  }

  ~AlsaSpeaker() override { a_.snd_pcm_close(pcm_); }
  AlsaSpeaker(const AlsaSpeaker&) = delete;
  AlsaSpeaker& operator=(const AlsaSpeaker&) = delete;

  bool Play(const std::vector<Note>& notes) override {
    const AlsaLib& a = a_;
    const std::vector<std::int16_t> samples = Render(notes);
    if (samples.empty()) return true;
    if (a.snd_pcm_prepare(pcm_) < 0) return false;
    std::size_t done = 0;
    while (done < samples.size()) {
      snd_pcm_sframes_t n = a.snd_pcm_writei(pcm_, samples.data() + done, samples.size() - done);
      if (n < 0) n = a.snd_pcm_recover(pcm_, static_cast<int>(n), 1);  // an underrun is not the end
      if (n < 0) {
        a.snd_pcm_drop(pcm_);
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    // Returns when the last sample has sounded; the device is silent afterwards.
    return a.snd_pcm_drain(pcm_) >= 0;
  }

 private:
  AlsaSpeaker(const AlsaLib& lib, snd_pcm_t* pcm, unsigned rate) : a_(lib), pcm_(pcm), rate_(rate) {}

  // One square wave whose phase runs on from note to note, so that consecutive notes
  // join without a gap or a click.
  std::vector<std::int16_t> Render(const std::vector<Note>& notes) const {
    std::vector<std::int16_t> out;
    double phase = 0.0;
    for (const Note& note : notes) {
      const auto count =
          static_cast<std::size_t>(static_cast<std::int64_t>(rate_) * (note.ms > 0 ? note.ms : 0) / 1000);
      const double step = note.hz > 0 ? static_cast<double>(note.hz) / rate_ : 0.0;
      for (std::size_t i = 0; i < count; ++i) {
        out.push_back(step == 0.0 ? 0 : (phase < 0.5 ? kAmplitude : static_cast<std::int16_t>(-kAmplitude)));
        phase += step;
        if (phase >= 1.0) phase -= 1.0;
      }
    }
    return out;
  }

  const AlsaLib& a_;
  snd_pcm_t* pcm_;
  unsigned rate_;
};

#endif  // SLOPSTER_HAVE_ALSA

std::unique_ptr<Speaker> OpenAlsa(std::string& error) {
#ifdef SLOPSTER_HAVE_ALSA
  return AlsaSpeaker::Open(error);
#else
  error = "this program was built without ALSA sound";
  return nullptr;
#endif
}

}  // namespace

std::unique_ptr<Speaker> MakeSpeaker(const std::string& mode, std::string& error) {
  error.clear();
  if (mode == "off") return std::make_unique<SilentSpeaker>();
  if (mode == "alsa") return OpenAlsa(error);
  if (mode == "auto") {
    std::string ignored;
    if (auto speaker = OpenAlsa(ignored)) return speaker;
    return std::make_unique<SilentSpeaker>();
  }
  error = "unknown sound mode '" + mode + "'";
  return nullptr;
}

}  // namespace slop
