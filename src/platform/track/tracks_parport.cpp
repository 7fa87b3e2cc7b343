// The real track on a parallel port, read through the kernel's ppdev driver.
#include <fcntl.h>
#include <linux/parport.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/track/tracks_parport.h"
#include "platform/track/tracks_wait.h"

namespace slop {

namespace {

class PpdevDevice final : public PortDevice {
 public:
  ~PpdevDevice() override { Release(); }
  int Open(const std::string& path) override {
    fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    return fd_ < 0 ? errno : 0;
  }
  int Claim() override {
    // Exclusive, so that a second program is refused at once rather than left waiting
    // for the port.
    if (::ioctl(fd_, PPEXCL) != 0) return errno;
    if (::ioctl(fd_, PPCLAIM) != 0) {
      const int error = errno;
      if (error != ENXIO) return error;
      // The driver refuses a port that another program holds, and a device with no
      // port behind it, alike; only the port's modes tell the two apart.
      unsigned modes = 0;
      return ::ioctl(fd_, PPGETMODES, &modes) == 0 ? EBUSY : ENODEV;
    }
    claimed_ = true;
    return 0;
  }
  int ReadRawStatus(std::uint8_t& raw) override {
    unsigned char value = 0;
    if (::ioctl(fd_, PPRSTATUS, &value) != 0) return errno;
    raw = value;
    return 0;
  }
  void Release() override {
    if (claimed_) ::ioctl(fd_, PPRELEASE);
    claimed_ = false;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  bool claimed_ = false;
};

}  // namespace

std::unique_ptr<PortDevice> MakePpdevDevice() { return std::make_unique<PpdevDevice>(); }

std::uint8_t FirmwareStatus(std::uint8_t raw) {
  constexpr std::uint8_t kErrorLine = 0x08;  // nERROR: no switch, inverted all the same
  return static_cast<std::uint8_t>((raw ^ (sensor::Gate | kErrorLine)) & 0xF8);
}

ParportTrack::ParportTrack(std::unique_ptr<PortDevice> device, Clock& clock)
    : device_(std::move(device)), clock_(clock) {}

ParportTrack::~ParportTrack() {
  if (claimed_) device_->Release();
}

bool ParportTrack::Start(const std::string& path, std::string& error) {
  const int openError = device_->Open(path);
  if (openError != 0) {
    error = "Cannot open the track port " + path + ": " + std::strerror(openError);
    if (openError == ENOENT || openError == ENXIO || openError == ENODEV)
      error += " (is the parport and ppdev kernel support loaded?)";
    else if (openError == EACCES || openError == EPERM)
      error +=
          " (the user needs to be in the lp group, or a udev rule must give access to the port:"
          " see the manual page)";
    return false;
  }
  const int claimError = device_->Claim();
  if (claimError != 0) {
    device_->Release();
    error = "Cannot claim the track port " + path + ": " + std::strerror(claimError);
    if (claimError == EBUSY) error += " (another program is using it)";
    if (claimError == ENODEV) error += " (no parallel port stands behind it: is parport_pc loaded?)";
    return false;
  }
  claimed_ = true;
  return true;
}

bool ParportTrack::PauseForGate(const KeyWake& /*keys*/, std::int64_t limitNs) {
  // The step is far shorter than a key press: the keyboard is looked at between reads.
  FineSleep(limitNs < gateStepNs_ ? limitNs : gateStepNs_);
  return true;
}

std::uint8_t ParportTrack::ReadStatus() {
  std::uint8_t raw = 0;
  if (device_->ReadRawStatus(raw) != 0) return sensor::NoPower;
  return FirmwareStatus(raw);
}

}  // namespace slop
