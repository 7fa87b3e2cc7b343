// Picks the track backend named by the --track option.
#include "platform/tracks.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "platform/tracks_gpio.h"

namespace slop {

namespace {

std::unique_ptr<Track> MakeScriptTrack(const std::string& path, Clock& realClock,
                                       std::string& error) {
  // A directory opens and reads as an empty script, and a device may never end:
  // only a file or a pipe (a script written by another program) is a script.
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    error = "Track script " + path + " is not a file or a pipe";
    return nullptr;
  }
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

}  // namespace

std::unique_ptr<Track> MakeTrack(const std::string& choice, Clock& realClock,
                                 std::uint64_t seed, std::string& error) {
  std::string notice;
  return MakeTrack(choice, realClock, seed, error, notice);
}

std::unique_ptr<Track> MakeTrack(const std::string& choice, Clock& realClock,
                                 std::uint64_t seed, std::string& error, std::string& notice) {
  error.clear();
  notice.clear();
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
  error = "Unknown track '" + choice +
          "' (use sim, script:FILE, parport[:DEVICE] or gpio[:CHIP[:GATE,BLUE,GOLD]])";
  return nullptr;
}

}  // namespace slop
