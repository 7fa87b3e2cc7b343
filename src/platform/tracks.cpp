// Picks the track backend named by the --track option.
#include "platform/tracks.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace slop {

namespace {

std::unique_ptr<Track> MakeScriptTrack(const std::string& path, Clock& realClock,
                                       std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "Cannot read the track script " + path;
    return nullptr;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::vector<ScriptStep> steps;
  std::string why;
  if (!ParseTrackScript(text.str(), steps, why)) {
    error = "Track script " + path + ": " + why;
    return nullptr;
  }
  return std::make_unique<ScriptTrack>(std::move(steps), realClock.SecondsSinceMidnight());
}

// The kinds this build makes; the rest of kTrackKinds were left out with their
// libraries.
bool BuiltKind(const TrackKind& kind) {
  const std::string name = kind.name;
  return name == "sim" || name == "script" || name == "parport";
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

std::unique_ptr<Track> MakeTrack(const std::string& choice, Clock& realClock,
                                 std::uint64_t seed, std::string& error) {
  error.clear();
  if (choice == "sim") return std::make_unique<SimTrack>(realClock, seed);
  if (choice.rfind("script:", 0) == 0) {
    const std::string path = choice.substr(7);
    if (path.empty()) {
      error = "--track=script: needs a file name";
      return nullptr;
    }
    return MakeScriptTrack(path, realClock, error);
  }
  if (choice == "parport" || choice.rfind("parport:", 0) == 0) {
    std::string device = choice.size() > 8 ? choice.substr(8) : "/dev/parport0";
    auto track = std::make_unique<ParportTrack>(MakePpdevDevice(), realClock);
    if (!track->Start(device, error)) return nullptr;
    return track;
  }
  const TrackKind* kind = FindTrackKind(choice);
  if (kind == nullptr)
    error = "Unknown track '" + choice + "' (use " + TrackKindsText() + ")";
  else if (!BuiltKind(*kind))
    error = std::string("This slopster was built without the ") + kind->name + " track (its library was missing)";
  else
    error = "Unknown track '" + choice + "' (use " + kind->usage + ")";
  return nullptr;
}

}  // namespace slop
