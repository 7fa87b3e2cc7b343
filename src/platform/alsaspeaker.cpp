// Square waves through ALSA. One device handle is opened for the whole run, so a
// tune starts at once instead of waiting for the device to open.
#include "platform/alsaspeaker.h"

#include <cstdint>
#include <vector>

#ifdef SLOPSTER_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace slop {

namespace {

#ifdef SLOPSTER_HAVE_ALSA

// ALSA reports its errors on stderr, which would land in the middle of the screen;
// the caller learns of failures from the return codes instead.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

constexpr unsigned kWantedRate = 48000;
constexpr unsigned kLatencyUs = 100000;
constexpr std::int16_t kAmplitude = 8000;  // loud enough without being harsh

class AlsaSpeaker final : public Speaker {
 public:
  static std::unique_ptr<Speaker> Open(std::string& error) {
    snd_lib_error_set_handler(QuietAlsa);
    snd_pcm_t* pcm = nullptr;
    // Opened without blocking, so a busy device is an answer rather than a hang.
    int err = snd_pcm_open(&pcm, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (err < 0) {
      error = std::string("no sound device: ") + snd_strerror(err);
      return nullptr;
    }
    err = snd_pcm_nonblock(pcm, 0);
    if (err >= 0)
      err = snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1, kWantedRate, 1,
                               kLatencyUs);
    unsigned rate = kWantedRate;
    if (err >= 0) {
      snd_pcm_hw_params_t* hw = nullptr;
      if (snd_pcm_hw_params_malloc(&hw) == 0) {
        int dir = 0;
        if (snd_pcm_hw_params_current(pcm, hw) == 0) snd_pcm_hw_params_get_rate(hw, &rate, &dir);
        snd_pcm_hw_params_free(hw);
      }
    }
    if (err < 0) {
      error = std::string("sound device refused the tone format: ") + snd_strerror(err);
      snd_pcm_close(pcm);
      return nullptr;
    }
    return std::unique_ptr<Speaker>(new AlsaSpeaker(pcm, rate));
  }

  ~AlsaSpeaker() override { snd_pcm_close(pcm_); }
  AlsaSpeaker(const AlsaSpeaker&) = delete;
  AlsaSpeaker& operator=(const AlsaSpeaker&) = delete;

  bool Play(const std::vector<Note>& notes) override {
    const std::vector<std::int16_t> samples = Render(notes);
    if (samples.empty()) return true;
    if (snd_pcm_prepare(pcm_) < 0) return false;
    std::size_t done = 0;
    while (done < samples.size()) {
      snd_pcm_sframes_t n = snd_pcm_writei(pcm_, samples.data() + done, samples.size() - done);
      if (n < 0) n = snd_pcm_recover(pcm_, static_cast<int>(n), 1);  // an underrun is not the end
      if (n < 0) {
        snd_pcm_drop(pcm_);
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    // Returns when the last sample has sounded; the device is silent afterwards.
    return snd_pcm_drain(pcm_) >= 0;
  }

 private:
  AlsaSpeaker(snd_pcm_t* pcm, unsigned rate) : pcm_(pcm), rate_(rate) {}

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
