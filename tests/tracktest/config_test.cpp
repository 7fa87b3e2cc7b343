// The configuration file with the timing factor.
#include "tracktest/config.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tracktest/timingkit.h"

namespace slop::test {
namespace {

const char* const kNotSet = "Track timing not properly set! Run track test/configuration.";

TEST(LoadTimingFactor, TheFirstFieldOfTheFirstLine) {
  const struct {
    const char* contents;
    std::int64_t factor;
  } cases[] = {
      {" 250 \r\n", 250},   {"300,400\r\n", 300},     {"  42\r\n99\r\n", 42},
      {"77", 77},                                                      // no line end
      {"12.5\r\n", 12},                                                // halves go to the even neighbour
      {"13.5\r\n", 14},     {"12.51\r\n", 13},        {"0\r\n", 100},  // below 1, or no number: the default, quietly
      {"-5\r\n", 100},      {"0.4\r\n", 100},         {"fast\r\n", 100},
      {"\r\n250\r\n", 100},                            // an empty first line holds no number
      {",250\r\n", 100},    {"99999999999\r\n", 100},  // beyond any machine's polling speed
      {"1\r\n", 1},
  };
  for (const auto& c : cases) {
    TimingKit k("");
    WriteFile(k.d.configPath, c.contents);
    k.d.race.TimingFactor = 5;
    LoadTimingFactor(k.d);
    EXPECT_EQ(k.d.race.TimingFactor, c.factor) << '"' << c.contents << '"';
    EXPECT_EQ(k.t.keys.reads, 0) << "no message for \"" << c.contents << '"';
  }
}

TEST(LoadTimingFactor, AMissingOrEmptyFileIsCreatedEmptyAndTheOperatorIsTold) {
  for (bool missing : {true, false}) {
    TimingKit k("");
    if (!missing) WriteFile(k.d.configPath, "");
    k.t.keys.Type(key::Enter);
    LoadTimingFactor(k.d);
    EXPECT_EQ(k.d.race.TimingFactor, 100);
    ASSERT_EQ(k.t.keys.reads, 1);
    EXPECT_TRUE(ScreenHas(k.t.SeenAt(0), kNotSet));
    EXPECT_TRUE(ScreenHas(k.t.SeenAt(0), " OK "));
    EXPECT_TRUE(FileExists(k.d.configPath));
    EXPECT_EQ(ReadFile(k.d.configPath), "");
  }
}

TEST(LoadTimingFactor, AFileThatCannotBeCreatedIsTreatedAsMissing) {
  TimingKit k("");
  k.d.configPath = k.dir / "no-such-dir/slopster.cfg";
  k.t.keys.Type(key::Enter);
  LoadTimingFactor(k.d);
  EXPECT_EQ(k.d.race.TimingFactor, 100);
  EXPECT_TRUE(ScreenHas(k.t.SeenAt(0), kNotSet));
}

// A dangling symbolic link in the file's place is not followed: no file appears where
// it points (it might point anywhere), and the start goes on as with no value.
TEST(LoadTimingFactor, ADanglingLinkIsNotFollowedToCreateAFile) {
  TimingKit k("");
  ASSERT_EQ(::mkdir((k.dir / "elsewhere").c_str(), 0777), 0);
  ASSERT_EQ(::symlink((k.dir / "elsewhere/made.cfg").c_str(), k.d.configPath.c_str()), 0);
  k.t.keys.Type(key::Enter);
  LoadTimingFactor(k.d);
  EXPECT_EQ(k.d.race.TimingFactor, 100);
  EXPECT_TRUE(ScreenHas(k.t.SeenAt(0), kNotSet));
  struct stat st {};
  EXPECT_NE(::lstat((k.dir / "elsewhere/made.cfg").c_str(), &st), 0) << "the link was followed";
}

// Something other than a file in its place (a FIFO nobody writes, a link to an endless
// device) must not stop the start: it reads as no value. Run in a child, so that a
// start that hangs fails here instead of stalling the test run.
TEST(LoadTimingFactor, NoFileInItsPlaceDoesNotStopTheStart) {
  const struct {
    const char* what;
    void (*make)(const std::string& path);
  } cases[] = {
      {"fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }},
      {"link to /dev/zero", [](const std::string& p) { (void)::symlink("/dev/zero", p.c_str()); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TimingKit k("");
    c.make(k.d.configPath);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      k.t.keys.Type(key::Enter);
      LoadTimingFactor(k.d);
      const bool told = k.t.keys.reads == 1 && ScreenHas(k.t.SeenAt(0), kNotSet);
      ::_exit(k.d.race.TimingFactor == 100 && told ? 0 : 1);
    }
    int status = -1;
    for (int i = 0; i < 500 && ::waitpid(child, &status, WNOHANG) == 0; ++i) ::usleep(10'000);
    if (::waitpid(child, &status, WNOHANG) == 0) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      ADD_FAILURE() << "the start hung on the configuration file";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
}

TEST(SaveTimingFactor, WritesTheFactorBetweenBlanksAndReadsBackTheSame) {
  for (std::int64_t factor : {1, 30, 250, 2147483647}) {
    TimingKit k("");
    WriteFile(k.d.configPath, " 999 \r\nold second line\r\n");
    EXPECT_TRUE(SaveTimingFactor(k.d, factor));
    EXPECT_EQ(ReadFile(k.d.configPath), " " + std::to_string(factor) + " \r\n");
    k.d.race.TimingFactor = 0;
    LoadTimingFactor(k.d);
    EXPECT_EQ(k.d.race.TimingFactor, factor);
  }
}

TEST(SaveTimingFactor, AFailedWriteTellsWhyAndLeavesTheOldFileWhole) {
  TimingKit k("");
  WriteFile(k.d.configPath, " 30 \r\n");
  // Room for a few bytes only: the new file cannot be written in full.
  signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  small.rlim_cur = 4;
  setrlimit(RLIMIT_FSIZE, &small);
  k.t.keys.Type(key::Enter);
  const bool saved = SaveTimingFactor(k.d, 123456);
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_FALSE(saved);
  EXPECT_TRUE(ScreenHas(k.t.SeenAt(0), "Timing factor not saved: File too large"));
  EXPECT_EQ(ReadFile(k.d.configPath), " 30 \r\n");

  k.d.configPath = k.dir / "no-such-dir/slopster.cfg";
  k.t.keys.Type(key::Enter);
  EXPECT_FALSE(SaveTimingFactor(k.d, 40));
  EXPECT_TRUE(ScreenHas(k.t.SeenAt(1), "Timing factor not saved: No such file or directory"));
}

}  // namespace
}  // namespace slop::test
