// The command line: the data directory from the command tail, and the options.
#include <gtest/gtest.h>

#include "shell/options.h"

namespace slop {
namespace {

TEST(DataDirFromTail, TailForms) {
  const struct {
    const char* tail;
    const char* dir;
  } cases[] = {
      {"", "DERBY"},          {"derby /m", "derby"},  // used as typed: Linux names are case-sensitive
      {"/M", "DERBY"},        {"  /m", "DERBY"},     {"/srv/races", "/srv/races"}, {"Cub Scouts /M", "Cub Scouts"},
      {"races  ", "races  "},  // blanks without the switch stay; the path check decides
      {"   races", "races"},  {"races/m", "races"},  {"/Mraces", "/Mraces"},
  };
  for (const auto& c : cases) EXPECT_EQ(DataDirFromTail(c.tail), c.dir) << '"' << c.tail << '"';
}

TEST(ParseOptions, OptionsAndWords) {
  Options o;
  const char* argv[] = {
      "slopster", "--track=script:t.txt", "--printer=/dev/usb/lp0", "--sound=off", "--seed=42", "my", "races", "/m"};
  EXPECT_EQ(ParseOptions(8, argv, o), "");
  EXPECT_EQ(o.track, "script:t.txt");
  EXPECT_EQ(o.printer, "/dev/usb/lp0");
  EXPECT_EQ(o.sound, "off");
  EXPECT_EQ(o.seed.value(), 42u);
  EXPECT_EQ(o.dataDir, "my races");

  Options d;
  const char* none[] = {"slopster"};
  EXPECT_EQ(ParseOptions(1, none, d), "");
  EXPECT_EQ(d.track, "sim");
  EXPECT_EQ(d.dataDir, "DERBY");
  EXPECT_FALSE(d.seed.has_value());
}

TEST(ParseOptions, RefusesBadOptions) {
  for (const char* bad :
       {"--frobnicate", "--sound=loud", "--seed=x", "--seed=", "--track=", "--track=simulated", "--track=usb:/dev/x",
        "--track=SIM", "--track=sim:x", "--track=script:", "--track=serial", "--track=serial:", "--track=gpio:c:1,2",
        "--track=gpio:c:1,1,2", "--track=gpio:c:1,2,3:tie=x"}) {
    Options o;
    const char* argv[] = {"slopster", bad};
    EXPECT_NE(ParseOptions(2, argv, o), "") << bad;
  }
  // Every kind the program knows passes the parser, whether this build has it or not.
  for (const char* known : {"--track=sim", "--track=script:x", "--track=parport", "--track=parport:/dev/p",
                            "--track=gpio", "--track=gpio:gpiochip0", "--track=serial:/dev/ttyS0"}) {
    Options o;
    const char* argv[] = {"slopster", known};
    EXPECT_EQ(ParseOptions(2, argv, o), "") << known;
  }
  // A timer's protocol only with a timer, and only in words the timer backend knows.
  const struct {
    const char* track;
    const char* timer;
    const char* says;
  } timers[] = {
      {"--track=sim", "--timer=basic", "serial line only"},
      {"--track=serial:/dev/ttyUSB0", "--timer=basic,baud=9601", "baud must be"},
      {"--track=serial:/dev/ttyUSB0", "--timer=fast", "unknown word 'fast'"},
  };
  for (const auto& t : timers) {
    Options o;
    const char* argv[] = {"slopster", t.track, t.timer};
    EXPECT_NE(ParseOptions(3, argv, o).find(t.says), std::string::npos) << t.track << " " << t.timer;
  }
  {
    Options o;
    const char* argv[] = {"slopster", "--timer=line,reverse", "--track=serial:/dev/serial/by-path/pci-0:1.0"};
    EXPECT_EQ(ParseOptions(3, argv, o), "");
    EXPECT_EQ(o.timer, "line,reverse");
    EXPECT_EQ(o.track, "serial:/dev/serial/by-path/pci-0:1.0");
  }
  Options o;
  const char* argv[] = {"slopster", "--", "--odd-name"};
  EXPECT_EQ(ParseOptions(3, argv, o), "");
  EXPECT_EQ(o.dataDir, "--odd-name");
}

}  // namespace
}  // namespace slop
