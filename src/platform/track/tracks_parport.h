#pragma once
// The real track on a parallel port, through the kernel's ppdev driver.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/track/track.h"
#include "platform/track/tracks_wait.h"

namespace slop {

// The port's device operations, kept apart so the track logic is testable without a
// port. Each answers 0 or an errno value.
class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual int Open(const std::string& path) = 0;
  virtual int Claim() = 0;  // exclusive, so a port in use by another program is refused
  virtual int ReadRawStatus(std::uint8_t& raw) = 0;
  virtual void Release() = 0;  // releases the claim and closes the device
};

// The ppdev driver's operations on a real port.
std::unique_ptr<PortDevice> MakePpdevDevice();

// The firmware's status byte from the raw status register: its nACK (bit 6) and
// nERROR (bit 3) lines are inverted there; bits 0..2 of the register are reserved.
std::uint8_t FirmwareStatus(std::uint8_t raw);

class ParportTrack final : public Track {
 public:
  ParportTrack(std::unique_ptr<PortDevice> device, Clock& clock);
  ~ParportTrack() override;
  // Opens and claims the port; on failure answers false with a message naming the
  // device.
  bool Start(const std::string& path, std::string& error);
  // A read that fails (the interface gone) reads as no power on the interface.
  std::uint8_t ReadStatus() override;
  Clock& HeatClock() override { return clock_; }
  bool Simulated() const override { return false; }
  // The port can only be polled: the ready wait reads it at a steady pace.
  bool PauseForGate(const KeyWake& keys, std::int64_t limitNs) override;
  void SetGateStep(std::int64_t ns) { gateStepNs_ = ns; }

 private:
  std::unique_ptr<PortDevice> device_;
  Clock& clock_;
  bool claimed_ = false;
  std::int64_t gateStepNs_ = kGateStepNs;
};

}  // namespace slop
