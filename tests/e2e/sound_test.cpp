// Sound from the built program in a real terminal: a won heat's tune reaches the ALSA
// device (ALSA's file plugin, configured through HOME as an operator's ~/.asoundrc).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "derbysetup.h"
#include "entrants/namefile.h"
#include "model/derbydata.h"
#include "support/fakes.h"
#include "vtharness.h"

namespace slop {
namespace {

#ifdef SLOPSTER_HAVE_ALSA
TEST(SoundEndToEnd, AWonHeatsTuneReachesTheSoundDevice) {
  test::TempDir dir;
  test::WriteOneGroup(dir / "DERBY", "CUBS", {"AMY", "BEN"});
  test::WriteFile(dir / "heats.txt", "B 2.5\n");
  const std::string wav = dir / "tune.wav";
  test::WriteFile(dir / ".asoundrc",
                  "pcm.!default { type file; slave.pcm \"null\"; file \"" + wav + "\"; format \"wav\" }\n");
  vt::PtyOptions options;
  options.cwd = dir.path();
  options.env = {"HOME=" + dir.path(), "XDG_CONFIG_HOME=" + dir.path()};
  vt::PtySession s({SLOPSTER_BINARY, "--track=script:heats.txt", "--sound=alsa", "--seed=3", "DERBY"}, options);
  ASSERT_NO_FATAL_FAILURE(test::OpenRunDerbyUncalibrated(s));
  s.PressChar(' ');
  // The prompt comes once the tune has been played out.
  ASSERT_TRUE(s.WaitForText("Press ESC to alter results")) << s.Dump();
  const std::string bytes = test::ReadFile(wav);
  ASSERT_GT(bytes.size(), 44u + 1000u) << "the tune did not reach the device";
  std::size_t loud = 0;
  for (std::size_t i = 44; i + 1 < bytes.size(); i += 2) loud += (bytes[i] != 0 || bytes[i + 1] != 0) ? 1 : 0;
  EXPECT_GT(loud, 1000u);
}
#endif

}  // namespace
}  // namespace slop
