// The program entry: options, the devices, the terminal, then start-up and the menu.
#include "shell/slopster.h"

#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>

#include "derby/derby.h"
#include "platform/alsaspeaker.h"
#include "platform/clock.h"
#include "platform/printers.h"
#include "platform/random.h"
#include "platform/terminal/terminal.h"
#include "platform/track/tracks.h"
#include "platform/track/tracks_serial.h"
#include "shell/exitcodes.h"
#include "shell/options.h"
#include "shell/rostercommand.h"
#include "shell/startup.h"
#include "shell/title.h"

namespace slop {

namespace {
std::uint64_t TimeOfDaySeed(Clock& clock) { return static_cast<std::uint64_t>(clock.SecondsSinceMidnight() * 100.0); }
}  // namespace

int SlopsterMain(int argc, char** argv) {
  Options options;
  const std::string refused = ParseOptions(argc, argv, options);
  if (!refused.empty()) {
    std::fprintf(stderr, "slopster: %s\n", refused.c_str());
    return kExitUsage;
  }
  if (options.help) {
    std::fputs(UsageText(), stdout);
    return kExitOk;
  }
  if (options.version) {
    std::printf("slopster %s\n", SLOPSTER_VERSION);
    return kExitOk;
  }
  // A full disk or a file-size limit must fail the write, not kill the program.
  std::signal(SIGXFSZ, SIG_IGN);
  if (!options.importFile.empty() || !options.exportFile.empty()) {
    const CommandResult r = options.importFile.empty()
                                ? ExportRosterFile(options.exportFile, options.dataDir)
                                : ImportRosterFile(options.importFile, options.dataDir, options.replace);
    std::fputs(r.out.c_str(), stdout);
    std::fflush(stdout);
    std::fputs(r.err.c_str(), stderr);
    return r.exitCode;
  }

  SystemClock realClock;
  std::string error;
  const std::uint64_t seed = options.seed.value_or(TimeOfDaySeed(realClock));
  std::string notice;
  std::unique_ptr<Track> track = MakeTrack(options.track, realClock, seed, error, notice, options.timer);
  if (!track) {
    std::fprintf(stderr, "slopster: %s\n", error.c_str());
    return kExitDevice;
  }
  // Also on the title page; this copy stays readable on the normal screen after the run.
  if (!notice.empty()) std::fprintf(stderr, "slopster: %s\n", notice.c_str());
  std::unique_ptr<Speaker> speaker = MakeSpeaker(options.sound, error);
  if (!speaker) {
    std::fprintf(stderr, "slopster: %s\n", error.c_str());
    return kExitDevice;
  }
  std::unique_ptr<Printer> printer = MakePrinter(options.printer);

  Terminal terminal;
  error = terminal.Open();
  if (!error.empty()) {
    std::fprintf(stderr, "slopster: %s\n", error.c_str());
    return kExitDevice;
  }
  Kit kit(terminal, terminal, realClock, *speaker);
  terminal.SetTerminationHook([&kit] {
    if (kit.onTerminate) kit.onTerminate();
  });
  Random rng;
  Derby derby(kit, *track, *printer, rng);
  derby.data.DataDir = options.dataDir;
  derby.useSavedHeats = options.useSavedHeats;

  StartupSettings settings;
  settings.simulatedTrack = track->Simulated();
  settings.trackNotice = notice;
  if (options.track.rfind("script:", 0) == 0) settings.trackNotice = ScriptTrackNotice(options.track.substr(7));
  settings.seed = seed;
  std::string endMessage;
  const ProgramEnd end = RunProgram(derby, settings, &endMessage);
  if (end != ProgramEnd::Exit) {
    terminal.CloseAndPrint(endMessage);
    return end == ProgramEnd::DirectoryInUse || end == ProgramEnd::LockLost ? kExitDirectoryInUse : kExitInvalidPath;
  }
  terminal.Present(kit.screen, true);
  terminal.Close();
  // Lines a timer sent that could not be read point to a wrong format or baud rate.
  if (const auto* timer = dynamic_cast<const SerialTrack*>(track.get())) {
    if (const long long n = timer->UnparsedLines(); n > 0)
      std::fprintf(stderr, "slopster: %lld %s from the timer could not be read (check --timer)\n", n,
                   n == 1 ? "line" : "lines");
    // Results with the gate closed and no start: a timer that reports heats it ran alone.
    if (const long long n = timer->IgnoredResults(); n > 0)
      std::fprintf(stderr, "slopster: %lld %s from the timer came before a start and %s ignored\n", n,
                   n == 1 ? "result" : "results", n == 1 ? "was" : "were");
  }
  return kExitOk;
}

}  // namespace slop
