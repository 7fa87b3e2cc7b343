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

  // A kind nobody knows, or a known kind in a form it does not take, is a mistyped
  // option; a well-formed one whose device cannot be opened, or a known one left out
  // of this build, is refused at start.
  const struct {
    const char* track;
    const char* says;
  } malformed[] = {
      {"--track=usb", "unknown track 'usb'"},
      {"--track=sim:fast", "'sim:fast' (use sim)"},
      {"--track=serial:", "needs the timer's device"},
      {"--track=script:", "needs a file name"},
      {"--track=gpio:gpiochip0:17,27", "three line offsets"},
      {"--track=gpio:gpiochip0:17,27,x", "no line offset for the Gold finish"},
      {"--track=gpio::17,27,22:tie=500", "tie window"},
  };
  for (const auto& m : malformed) {
    const Outcome kind = RunBinary(m.track);
    EXPECT_EQ(kind.status, 2) << m.track << ": " << kind.out;
    EXPECT_NE(kind.out.find(m.says), std::string::npos) << m.track << ": " << kind.out;
  }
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
