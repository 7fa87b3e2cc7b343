#include "shell/options.h"

#include <cctype>
#include <charconv>
#include <vector>

#include "platform/cp437.h"
#include "platform/track/tracks.h"
#include "platform/track/tracks_serial.h"

namespace slop {

std::string DataDirFromTail(const std::string& tail) {
  std::string t = TrimLeftBlanks(tail);
  if (t.size() >= 2 && t[t.size() - 2] == '/' && std::toupper(static_cast<unsigned char>(t.back())) == 'M')
    t = TrimRightBlanks(std::string_view(t).substr(0, t.size() - 2));
  return t.empty() ? "DERBY" : t;
}

namespace {
bool TakeValue(const std::string& arg, const std::string& name, std::string& value) {
  const std::string prefix = "--" + name + "=";
  if (arg.rfind(prefix, 0) != 0) return false;
  value = arg.substr(prefix.size());
  return true;
}
}  // namespace

std::string ParseOptions(int argc, const char* const* argv, Options& out) {
  std::vector<std::string> words;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string value;
    if (optionsEnded || arg.size() < 2 || arg[0] != '-' || arg[1] != '-') {
      words.push_back(arg);
    } else if (arg == "--") {
      optionsEnded = true;
    } else if (arg == "--help") {
      out.help = true;
    } else if (arg == "--version") {
      out.version = true;
    } else if (arg == "--replace") {
      out.replace = true;
    } else if (arg == "--use-saved-heats") {
      out.useSavedHeats = true;
    } else if (TakeValue(arg, "import", value)) {
      if (value.empty()) return "--import needs a file: --import=FILE";
      out.importFile = value;
    } else if (TakeValue(arg, "export", value)) {
      if (value.empty()) return "--export needs a file: --export=FILE (- for the standard output)";
      out.exportFile = value;
    } else if (TakeValue(arg, "track", value)) {
      if (value.empty()) return "--track needs a value: " + TrackKindsText();
      // A kind this build left out is known all the same: choosing it is a device
      // error at start, not a mistyped option. Its form is checked here all the same.
      if (const std::string problem = TrackChoiceProblem(value); !problem.empty()) return problem;
      out.track = value;
    } else if (TakeValue(arg, "timer", value)) {
      TimerSettings settings;
      std::string why;
      if (!ParseTimerSettings(value, settings, why)) return why;
      out.timer = value;
    } else if (TakeValue(arg, "printer", value)) {
      if (value.empty()) return "--printer needs a value: lp, lp:QUEUE or a path";
      out.printer = value;
    } else if (TakeValue(arg, "sound", value)) {
      if (value != "auto" && value != "alsa" && value != "off")
        return "--sound must be auto, alsa or off, not '" + value + "'";
      out.sound = value;
    } else if (TakeValue(arg, "seed", value)) {
      std::uint64_t n = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
      if (value.empty() || ec != std::errc() || end != value.data() + value.size())
        return "--seed needs a whole number, not '" + value + "'";
      out.seed = n;
    } else {
      return "unknown option '" + arg + "' (try --help)";
    }
  }
  if (!out.timer.empty() && out.track.rfind("serial:", 0) != 0)
    return "--timer applies to a timer on a serial line only (--track=serial:DEVICE)";
  if (!out.importFile.empty() && !out.exportFile.empty()) return "--import and --export cannot be given together";
  if (out.replace && out.importFile.empty()) return "--replace applies to --import only";
  std::string tail;
  for (std::size_t i = 0; i < words.size(); ++i) tail += (i ? " " : "") + words[i];
  out.dataDir = DataDirFromTail(tail);
  return {};
}

const char* UsageText() {
  return "Usage: slopster [OPTION]... [DATADIR [/M]]\n"
         "Run a two-lane gravity car derby: name lists, triple-elimination brackets,\n"
         "timed heats, results and printed reports, full-screen in an 80x25 terminal.\n"
         "\n"
         "DATADIR holds the name list and the heat records (default DERBY); the\n"
         "results file DATADIR.txt lies beside it, slopster.cfg in the current directory.\n"
         "\n"
         "  --track=KIND     sim (default, a simulated track), script:FILE (a scripted\n"
         "                   virtual track), parport[:DEVICE] (the real track on a\n"
         "                   parallel port, default /dev/parport0),\n"
         "                   gpio[:CHIP[:GATE,BLUE,GOLD[:tie=MS]]] (the real track on\n"
         "                   GPIO lines, default gpiochip0, lines 17,27,22, a tie within\n"
         "                   0.1 ms; N followed by i inverts line N), serial:DEVICE\n"
         "                   (a finish-line timer on a serial line, e.g. /dev/ttyUSB0)\n"
         "  --timer=FORMAT[,OPTION...]\n"
         "                   the serial timer's protocol: FORMAT basic (default: \"B\",\n"
         "                   a line per lane, \"E\") or line (lanes and times on one\n"
         "                   line); OPTIONs baud=N (default 9600, 8N1), reverse\n"
         "                   (lane 2 is Blue), nogate (the timer cannot be asked\n"
         "                   for its gate)\n"
         "  --printer=DEST   lp (default, the system print spooler), lp:QUEUE, or a\n"
         "                   device or file path that receives the raw report\n"
         "  --sound=MODE     auto (default), alsa or off\n"
         "  --seed=N         fix the random lane choices for a reproducible run\n"
         "  --use-saved-heats\n"
         "                   resume a race without asking: every heat whose pairing\n"
         "                   meets its saved record is taken from it\n"
         "  --import=FILE    read a roster (CSV or GROUP<Tab>NAME lines) into DATADIR's\n"
         "                   name list and end; --replace replaces an existing list,\n"
         "                   keeping it as slopster.lst.bak\n"
         "  --export=FILE    write DATADIR's lists as CSV to FILE (- for the standard\n"
         "                   output) and end\n"
         "  --help           show this help and exit\n"
         "  --version        show the version and exit\n";
}

}  // namespace slop
