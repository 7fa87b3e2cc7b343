// The parallel-port track of the built program on a real kernel's ppdev driver, on the
// PC's emulated printer port (parport_pc): the port is opened, claimed for this program
// alone, its status read through the ioctl and shown, and let go at the end. Nothing
// outside the emulator drives the port's status lines, so the heats themselves are
// tested above the ioctl elsewhere.
#include <gtest/gtest.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/sysmacros.h>

#include "derbysetup.h"
#include "guest.h"

namespace slop {
namespace {

const std::string kPort = "/dev/parport0";

// Answers 0 when this process could claim the port for itself (and reads its raw
// status meanwhile), or the errno of the refusal.
int ClaimAlone(const std::string& path, unsigned char* status = nullptr) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return errno;
  int error = 0;
  if (::ioctl(fd, PPEXCL) != 0 || ::ioctl(fd, PPCLAIM) != 0) error = errno;
  if (error == 0 && status != nullptr && ::ioctl(fd, PPRSTATUS, status) != 0) error = errno;
  if (error == 0) ::ioctl(fd, PPRELEASE);
  ::close(fd);
  return error;
}

class PpdevPort : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "the guest's tests run as root";
    if (::access(kPort.c_str(), F_OK) != 0) GTEST_SKIP() << "no " << kPort << ": parport_pc and ppdev are not loaded";
  }
};

// While the program holds the port it reads the status and names the sensor to check;
// a second program, and anyone else, is refused at once instead of waiting; when the
// program ends the port is free again.
TEST_F(PpdevPort, TheTrackHoldsThePortAloneReadsItsStatusAndLetsGo) {
  unsigned char raw = 0;
  ASSERT_EQ(ClaimAlone(kPort, &raw), 0) << "the port is not free before the test";
  // QEMU's port with nothing attached: BUSY (inverted by the hardware, so 1 is idle),
  // nACK, SELECT and nERROR high, PAPER-OUT low. In the firmware's sense that is a car
  // at the Blue finish, the gate closed and Gold's sensor tripped.
  EXPECT_EQ(int{raw}, 0xD8) << std::hex << int{raw};
  test::TempDir dir;
  test::WriteOneGroup(dir / "DERBY", "CUBS", {"AMY", "BEN"});
  test::WriteFile(dir / "slopster.cfg", " 100 \r\n");
  vt::PtyOptions options;
  options.cwd = dir.path();
  vt::PtySession s({SLOPSTER_BINARY, "--track=parport", "--seed=5", "--sound=off", "DERBY"}, options);
  ASSERT_NO_FATAL_FAILURE(test::OpenRunDerby(s));
  s.PressChar(' ');
  ASSERT_TRUE(s.WaitForText("Track not READY - check Both track sensors.")) << s.Dump();

  const guest::Finished second = guest::RunProgram({SLOPSTER_BINARY, "--track=parport", "--sound=off"});
  EXPECT_TRUE(guest::ExitedWith(second, 3)) << second.status << " " << second.output;
  EXPECT_EQ(second.output,
            "slopster: Cannot claim the track port /dev/parport0: Device or resource busy"
            " (another program is using it)\n");
  EXPECT_NE(ClaimAlone(kPort), 0);

  s.Press(VTERM_KEY_ESCAPE);
  ASSERT_TRUE(s.WaitForText("Heat Abort:")) << s.Dump();
  s.Signal(SIGTERM);
  ASSERT_TRUE(s.WaitExit().has_value());
  EXPECT_EQ(ClaimAlone(kPort), 0) << "the port was not let go";
}

// A port that is not there, a device node with no port behind it, and a port the user
// may not open each stop the start with the reason and exit status 3.
TEST_F(PpdevPort, AMissingOrForbiddenPortStopsTheStart) {
  test::TempDir dir;
  const std::string orphan = dir / "parport3";
  ASSERT_EQ(::mknod(orphan.c_str(), S_IFCHR | 0600, makedev(99, 3)), 0) << std::strerror(errno);
  struct Case {
    std::string device;
    uid_t uid;
    std::string message;
  } cases[] = {
      {"/dev/parport7", 0,
       "Cannot open the track port /dev/parport7: No such file or directory"
       " (is the parport and ppdev kernel support loaded?)"},
      // ppdev opens any of its minors, and refuses only the claim of one without a port.
      {orphan, 0,
       "Cannot claim the track port " + orphan +
           ": No such device"
           " (no parallel port stands behind it: is parport_pc loaded?)"},
      {kPort, 65534,
       "Cannot open the track port /dev/parport0: Permission denied (the user needs to be in the lp group, or a udev"
       " rule must give access to the port: see the manual page)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.device);
    const guest::Finished done =
        guest::RunProgram({SLOPSTER_BINARY, "--track=parport:" + c.device, "--sound=off"}, c.uid);
    EXPECT_TRUE(guest::ExitedWith(done, 3)) << done.status << " " << done.output;
    EXPECT_EQ(done.output, "slopster: " + c.message + "\n");
  }
  EXPECT_EQ(ClaimAlone(kPort), 0);
}

}  // namespace
}  // namespace slop
