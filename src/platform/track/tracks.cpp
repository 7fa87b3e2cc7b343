// Picks the track backend named by the --track option.
#include "platform/track/tracks.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/track/scriptfifo.h"
#include "platform/track/tracks_gpiod.h"
#include "platform/track/tracks_serial.h"

namespace slop {

namespace {

std::unique_ptr<Track> MakeScriptTrack(const std::string& path, Clock& realClock, std::string& error) {
  // A directory opens and reads as an empty script, and a device may never end:
  // only a file or a pipe (a script written by another program) is a script.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    error = "Track script " + path + " is not a file or a pipe";
    return nullptr;
  }
  std::string script;
  if (S_ISFIFO(st.st_mode)) {
    // Its writer may not have come yet: the wait says so and can be given up.
    if (std::string why = ReadFifoScript(path, script); !why.empty()) {
      error = why;
      return nullptr;
    }
  } else {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      error = "Cannot read the track script " + path;
      return nullptr;
    }
    std::ostringstream text;
    text << in.rdbuf();
    script = text.str();
  }
  std::vector<ScriptStep> steps;
  std::string why;
  if (!ParseTrackScript(script, steps, why)) {
    error = "Track script " + path + ": " + why;
    return nullptr;
  }
  return std::make_unique<ScriptTrack>(std::move(steps), realClock.SecondsSinceMidnight());
}

// The kinds this build makes; the rest of kTrackKinds were left out with their
// libraries.
bool BuiltKind(const TrackKind& kind) {
  const std::string name = kind.name;
  return name == "sim" || name == "script" || name == "parport" || name == "gpio" || name == "serial";
}

}  // namespace

const TrackKind* FindTrackKind(const std::string& choice) {
  const std::string name = choice.substr(0, choice.find(':'));
  for (const TrackKind& kind : kTrackKinds)
    if (name == kind.name) return &kind;
  return nullptr;
}

std::string TrackKindsText() {
  std::string text;
  const std::size_t n = std::size(kTrackKinds);
  for (std::size_t i = 0; i < n; ++i)
    text += std::string(i == 0 ? "" : i + 1 == n ? " or " : ", ") + kTrackKinds[i].usage;
  return text;
}

std::string TrackChoiceProblem(const std::string& choice) {
  const TrackKind* kind = FindTrackKind(choice);
  if (kind == nullptr) return "unknown track '" + choice + "' (use " + TrackKindsText() + ")";
  const std::string name = kind->name;
  const std::string rest = choice.substr(name.size());
  if (name == "sim" && !rest.empty()) return "unknown track '" + choice + "' (use sim)";
  if (name == "script" && rest.size() <= 1) return "--track=script: needs a file name";
  if (name == "serial" && rest.size() <= 1) return "--track=serial: needs the timer's device, e.g. serial:/dev/ttyUSB0";
  if (name == "gpio") {
    GpioTrackChoice gpio;
    std::string error;
    if (!ParseGpioChoice(rest, gpio, error)) return error;
  }
  return {};
}

std::unique_ptr<Track> MakeTrack(const std::string& choice, Clock& realClock, std::uint64_t seed, std::string& error) {
  std::string notice;
  return MakeTrack(choice, realClock, seed, error, notice);
}

std::unique_ptr<Track> MakeTrack(const std::string& choice, Clock& realClock, std::uint64_t seed, std::string& error,
                                 std::string& notice, const std::string& timer) {
  error = TrackChoiceProblem(choice);
  notice.clear();
  if (!error.empty()) return nullptr;
  if (choice == "sim") return std::make_unique<SimTrack>(realClock, seed);
  if (choice.rfind("script:", 0) == 0) {
    return MakeScriptTrack(choice.substr(7), realClock, error);
  }
  if (choice == "parport" || choice.rfind("parport:", 0) == 0) {
    std::string device = choice.size() > 8 ? choice.substr(8) : "/dev/parport0";
    auto track = std::make_unique<ParportTrack>(MakePpdevDevice(), realClock);
    if (!track->Start(device, error)) return nullptr;
    return track;
  }
  if (choice.rfind("gpio", 0) == 0) {
    GpioTrackChoice gpio;
    if (!ParseGpioChoice(choice.substr(4), gpio, error)) return nullptr;
    std::unique_ptr<GpioDevice> device = MakeGpiodDevice(error);
    if (!device) return nullptr;
    auto track = std::make_unique<GpioTrack>(std::move(device), realClock);
    if (!track->Start(gpio, error)) return nullptr;
    notice = track->Notice();
    return track;
  }
  if (choice == "serial" || choice.rfind("serial:", 0) == 0) {
    // Everything after the first colon is the path: by-path names hold colons too.
    const std::string device = choice.substr(7);
    TimerSettings settings;
    if (!timer.empty() && !ParseTimerSettings(timer, settings, error)) return nullptr;
    auto track = std::make_unique<SerialTrack>(settings, realClock);
    if (!track->Start(device, error)) return nullptr;
    notice = track->Notice();
    return track;
  }
  const TrackKind* kind = FindTrackKind(choice);
  if (kind == nullptr)
    error = "Unknown track '" + choice + "' (use " + TrackKindsText() + ")";
  else if (!BuiltKind(*kind))
    error = std::string("This slopster was built without the ") + kind->name + " track";
  else
    error = "Unknown track '" + choice + "' (use " + kind->usage + ")";
  return nullptr;
}

}  // namespace slop
