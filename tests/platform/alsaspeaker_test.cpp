// The ALSA speaker, played into ALSA's file plugin so the tones can be measured.
#include "platform/alsaspeaker.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <optional>

#include "support/fakes.h"

#ifdef SLOPSTER_HAVE_ALSA
#include <alsa/asoundlib.h>
#endif

namespace slop {
namespace {

// Points ALSA's configuration at an .asoundrc of our own for one test and puts the
// environment back afterwards.
class AlsaHome {
 public:
  explicit AlsaHome(const std::string& asoundrc) {
    test::WriteFile(dir_ / ".asoundrc", asoundrc);
    Swap("HOME", dir_.path());
    Swap("XDG_CONFIG_HOME", dir_.path());
    Reload();
  }
  ~AlsaHome() {
    for (const auto& [name, value] : saved_) value ? setenv(name.c_str(), value->c_str(), 1) : unsetenv(name.c_str());
    Reload();
  }
  std::string operator/(const std::string& name) const { return dir_ / name; }

 private:
  void Swap(const std::string& name, const std::string& value) {
    const char* old = getenv(name.c_str());
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
  }
  // ALSA keeps its configuration once read; make it read ours.
  static void Reload() {
#ifdef SLOPSTER_HAVE_ALSA
    snd_config_update_free_global();
#endif
  }
  test::TempDir dir_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

#ifdef SLOPSTER_HAVE_ALSA
std::string FileDevice(const std::string& wav) {
  return "pcm.!default { type file; slave.pcm \"null\"; file \"" + wav + "\"; format \"wav\" }\n";
}

struct Wav {
  int rate = 0, channels = 0, bits = 0;
  std::vector<std::int16_t> samples;
};

std::uint32_t Le32(const std::string& s, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3])) << 24;
}
int Le16(const std::string& s, std::size_t at) {
  return static_cast<unsigned char>(s[at]) | static_cast<unsigned char>(s[at + 1]) << 8;
}

// Reads the chunks of a RIFF/WAVE file; a data chunk whose size was never filled in
// runs to the end of the file.
Wav ReadWav(const std::string& bytes) {
  Wav w;
  EXPECT_GE(bytes.size(), 12u);
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    ADD_FAILURE() << "not a WAV file";
    return w;
  }
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string id = bytes.substr(at, 4);
    std::size_t size = Le32(bytes, at + 4);
    const std::size_t body = at + 8;
    if (id == "fmt ") {
      w.channels = Le16(bytes, body + 2);
      w.rate = static_cast<int>(Le32(bytes, body + 4));
      w.bits = Le16(bytes, body + 14);
    } else if (id == "data") {
      if (size == 0 || size == 0xFFFFFFFFu || body + size > bytes.size()) size = bytes.size() - body;
      for (std::size_t i = body; i + 1 < body + size; i += 2)
        w.samples.push_back(static_cast<std::int16_t>(Le16(bytes, i)));
      break;
    }
    at = body + size + (size & 1);
  }
  return w;
}

// Frequency of a square wave from its rising zero crossings.
double Frequency(const std::vector<std::int16_t>& s, std::size_t from, std::size_t to, int rate) {
  int rises = 0;
  std::size_t first = 0, last = 0;
  for (std::size_t i = from + 1; i < to; ++i)
    if (s[i - 1] < 0 && s[i] >= 0) {
      if (rises++ == 0) first = i;
      last = i;
    }
  if (rises < 2) return 0;
  return static_cast<double>(rises - 1) * rate / static_cast<double>(last - first);
}
#endif  // SLOPSTER_HAVE_ALSA

TEST(AlsaSpeaker, PlaysTheNotesAsSquareWavesWithoutGaps) {
#ifndef SLOPSTER_HAVE_ALSA
  GTEST_SKIP() << "built without ALSA";
#else
  test::TempDir out;
  const std::string wav = out / "tones.wav";
  {
    AlsaHome home(FileDevice(wav));
    std::string error;
    auto speaker = MakeSpeaker("alsa", error);
    ASSERT_NE(speaker, nullptr) << error;
    EXPECT_EQ(error, "");
    EXPECT_TRUE(speaker->Play({{1600, 275}}));
    EXPECT_TRUE(speaker->Play({{659, 110}, {523, 110}}));
  }  // closing the device finishes the file

  const Wav w = ReadWav(test::ReadFile(wav));
  ASSERT_GT(w.rate, 0);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.bits, 16);
  const auto ms = [&](int n) { return static_cast<std::size_t>(static_cast<std::int64_t>(w.rate) * n / 1000); };
  // Every sample sounds: the notes' lengths exactly, nothing before or after.
  ASSERT_EQ(w.samples.size(), ms(275) + ms(110) + ms(110));
  EXPECT_NEAR(Frequency(w.samples, 0, ms(275), w.rate), 1600, 16);
  const std::size_t second = ms(275);
  EXPECT_NEAR(Frequency(w.samples, second, second + ms(110), w.rate), 659, 7);
  EXPECT_NEAR(Frequency(w.samples, second + ms(110), w.samples.size(), w.rate), 523, 5);
  // A square wave never rests at zero, so the notes join without a silent gap.
  for (std::size_t i = 0; i < w.samples.size(); ++i) ASSERT_NE(w.samples[i], 0) << "sample " << i;
#endif
}

TEST(MakeSpeaker, ModesAndMissingDevices) {
  std::string error;
  auto off = MakeSpeaker("off", error);
  ASSERT_NE(off, nullptr);
  EXPECT_EQ(error, "");
  EXPECT_FALSE(off->Play({{1600, 275}}));

  EXPECT_EQ(MakeSpeaker("loud", error), nullptr);
  EXPECT_NE(error, "");

  // A default device that cannot open: an error for "alsa", silence for "auto".
  AlsaHome home("pcm.!default { type hw; card 31; device 7 }\n");
  EXPECT_EQ(MakeSpeaker("alsa", error), nullptr);
  EXPECT_NE(error, "");
  auto fallback = MakeSpeaker("auto", error);
  ASSERT_NE(fallback, nullptr);
  EXPECT_EQ(error, "");
  EXPECT_FALSE(fallback->Play({{1600, 275}}));
}

}  // namespace
}  // namespace slop
