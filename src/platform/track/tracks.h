#pragma once
// The track backends and the factory that picks one from the --track option.
//   sim              a self-running track for demos, paced by the real clock
//   script:FILE      a deterministic virtual track with its own virtual clock
//   parport[:DEVICE] the real track on a parallel port, through the ppdev driver
//   gpio[:CHIP[:GATE,BLUE,GOLD[:tie=MS]]]  the real track on GPIO lines (tracks_gpio.h)
//   serial:DEVICE    a finish-line timer on a serial line (tracks_serial.h)
#include <cstdint>
#include <memory>
#include <string>

#include "platform/clock.h"
#include "platform/track/track.h"
// The backends, so that a caller of the factory finds them here too.
#include "platform/track/tracks_parport.h"
#include "platform/track/tracks_script.h"
#include "platform/track/tracks_sim.h"

namespace slop {

// Every kind of track --track can name, whether this build has it or not. The option
// parser refuses a name that is not here (a mistyped option); a kind that is here but
// was left out of this build (its library was missing) is refused by MakeTrack like a
// device that cannot be opened. A new backend adds its line here and its branch in
// MakeTrack.
struct TrackKind {
  const char* name;   // what --track starts with
  const char* usage;  // as the help and the messages show it
};
inline constexpr TrackKind kTrackKinds[] = {
    {"sim", "sim"},
    {"script", "script:FILE"},
    {"parport", "parport[:DEVICE]"},
    {"gpio", "gpio[:CHIP[:GATE,BLUE,GOLD[:tie=MS]]]"},
    {"serial", "serial:DEVICE"},
};

// The kind a --track value names (the part before its first colon), or null when it
// names none.
const TrackKind* FindTrackKind(const std::string& choice);

// "sim, script:FILE, ... or serial:DEVICE", for messages.
std::string TrackKindsText();

// What is wrong with the form of a --track value (an unknown kind, a word a kind does
// not take, a missing file or device name, malformed GPIO lines), or empty when it is
// well formed. Nothing is opened: a device that is missing or busy shows only when
// MakeTrack starts it.
std::string TrackChoiceProblem(const std::string& choice);

// Makes the track named by `choice`. `realClock` paces the self-running track and gives
// the script track its starting time of day; `seed` varies the simulated heats. On
// failure returns null and sets `error` to a message for the operator (with the line
// number for a malformed script, the device and the reason for a port). A serial track
// speaks the basic protocol at 9600 baud.
std::unique_ptr<Track> MakeTrack(const std::string& choice, Clock& realClock, std::uint64_t seed, std::string& error);
// The same, with `notice` set to what the operator should know at start about the
// track chosen (which lines, and how its heats are timed), or left empty, and `timer`
// the --timer text for a serial track (empty: the basic protocol at 9600 baud).
std::unique_ptr<Track> MakeTrack(const std::string& choice, Clock& realClock, std::uint64_t seed, std::string& error,
                                 std::string& notice, const std::string& timer = {});

}  // namespace slop
