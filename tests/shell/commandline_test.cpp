// The built program's answers to its command line before it takes over the screen.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "shell/options.h"
#include "support/fakes.h"

namespace slop {
namespace {

struct Outcome {
  int status = -1;
  std::string out;
};

// Runs the program with its standard streams merged, no terminal needed.
Outcome RunBinary(const std::string& args) {
  Outcome r;
  const std::string command = std::string(SLOPSTER_BINARY) + " " + args + " 2>&1 </dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) r.out.append(buf, n);
  const int st = ::pclose(pipe);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

TEST(CommandLine, HelpVersionAndRefusals) {
  const Outcome help = RunBinary("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out, UsageText());

  const Outcome version = RunBinary("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, std::string("slopster ") + SLOPSTER_VERSION + "\n");

  const Outcome unknown = RunBinary("--colour=blue");
  EXPECT_EQ(unknown.status, 2);
  EXPECT_NE(unknown.out.find("unknown option '--colour=blue'"), std::string::npos) << unknown.out;

  test::TempDir dir;
  test::WriteFile(dir / "bad.txt", "B 2.5\nG two\n");
  const Outcome script = RunBinary("--track=script:" + (dir / "bad.txt"));
  EXPECT_EQ(script.status, 3);
  EXPECT_NE(script.out.find("line 2"), std::string::npos) << script.out;

  const Outcome port = RunBinary("--track=parport:" + (dir / "no-such-port"));
  EXPECT_EQ(port.status, 3);
  EXPECT_NE(port.out.find("no-such-port"), std::string::npos) << port.out;

  // A kind nobody knows is a mistyped option; a kind this build has but with a word
  // it cannot take, or a known one left out of this build, is refused at start.
  const Outcome kind = RunBinary("--track=usb");
  EXPECT_EQ(kind.status, 2);
  EXPECT_NE(kind.out.find("unknown track 'usb'"), std::string::npos) << kind.out;
  const Outcome sim = RunBinary("--track=sim:fast");
  EXPECT_EQ(sim.status, 3);
  EXPECT_NE(sim.out.find("'sim:fast' (use sim)"), std::string::npos) << sim.out;
  const Outcome gpio = RunBinary("--track=gpio:" + (dir / "no-such-chip"));
  EXPECT_EQ(gpio.status, 3);
#ifdef SLOPSTER_HAVE_GPIO
  EXPECT_NE(gpio.out.find("Cannot open the GPIO chip " + (dir / "no-such-chip")), std::string::npos) << gpio.out;
#else
  EXPECT_NE(gpio.out.find("GPIO support is not built in"), std::string::npos) << gpio.out;
#endif
}

}  // namespace
}  // namespace slop
