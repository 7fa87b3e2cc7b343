#pragma once
// The GPIO track's device through libgpiod 1.x, loaded when the track is chosen.
#include <memory>
#include <string>

#include "platform/track/tracks_gpio.h"

namespace slop {

// The libgpiod 1.x operations on a real chip, or null with the reason when this build
// or this machine has no GPIO support.
std::unique_ptr<GpioDevice> MakeGpiodDevice(std::string& error);

}  // namespace slop
