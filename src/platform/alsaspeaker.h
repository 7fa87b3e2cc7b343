#pragma once
// The speaker on this platform: square-wave tones through ALSA's "default" device.
#include <memory>
#include <string>

#include "platform/speaker.h"

namespace slop {

// The speaker for --sound=MODE. "off" is silent. "alsa" plays through ALSA and, when
// no device opens (or the program was built without ALSA), answers nullptr with the
// reason in `error`. "auto" plays through ALSA when it can and is silent otherwise.
// Any other mode is an error too.
std::unique_ptr<Speaker> MakeSpeaker(const std::string& mode, std::string& error);

}  // namespace slop
