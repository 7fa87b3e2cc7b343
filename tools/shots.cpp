// slopster-shots: takes pictures of the program's main screens for the README.
//
//   slopster-shots DIR          writes DIR/<screen>.svg for every screen
//   slopster-shots --check DIR  answers 0 when every DIR/<screen>.svg is what the
//                               current code draws, 1 (naming the stale ones) if not
//
// Every picture comes from the program's own code, run on stand-ins with scripted
// keys and a scripted track, so that the same code gives the same pictures.
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "entrants/editor.h"
#include "race/heatrunner.h"
#include "race/review.h"
#include "screensvg.h"
#include "shell/startup.h"
#include "shotkit.h"
#include "tracktest/tracktest.h"
#include "ui/kit.h"

namespace slop::shots {
namespace {

// Keys that pick button n of a menu dialog.
void Choose(ScriptKeys& keys, int n) {
  for (int i = 1; i < n; ++i) keys.Type(key::Right);
  keys.Type(key::Enter);
}

void Pack(Stage& s) {
  s.Group(1, "TIGERS",
          {{"JAMIE", "ORTIZ"},
           {"SAM", "LEE"},
           {"ALEX", "BROWN"},
           {"RILEY", "SHAW"},
           {"NOAH", "KING"},
           {"MAYA", "PATEL"},
           {"OWEN", "HART"}});
  s.Group(2, "WOLVES",
          {{"LUCAS", "GREEN"},
           {"EMMA", "STONE"},
           {"LIAM", "FOX"},
           {"ZOE", "REED"},
           {"ETHAN", "COLE"},
           {"MIA", "WARD"},
           {"LEO", "PARK"},
           {"AVA", "BELL"},
           {"BEN", "MOSS"}});
  s.Group(3, "BEARS", {{"HENRY", "DAVIS"}, {"ELLA", "WEST"}, {"JACK", "HILL"}, {"NORA", "GRAY"}, {"MAX", "LANE"}});
  s.Group(4, "WEBELOS",
          {{"OLIVER", "CHEN"},
           {"GRACE", "YOUNG"},
           {"DANIEL", "CRUZ"},
           {"LILY", "ROSS"},
           {"ADAM", "PRICE"},
           {"RUBY", "KHAN"},
           {"TOM", "BAKER"},
           {"ISLA", "DUNN"},
           {"SETH", "NASH"},
           {"VERA", "HOLT"},
           {"IAN", "POPE"}});
}

ScreenModel TitleAndMenu() {
  Stage s;
  s.keys.Type(key::Enter);  // no timing factor stored yet: OK
  s.keys.Type(key::Enter);  // a new name database: OK
  s.keys.Type(key::Esc);    // at the main menu: leave,
  Choose(s.keys, 1);        // and yes, exit
  StartupSettings settings;
  settings.seed = 1;
  RunProgram(s.d(), settings);
  return s.SeenWith("What would you like to do?");
}

ScreenModel NameListEditor() {
  Stage s;
  Pack(s);
  s.d().data.EditGroup = 1;
  // Down the list to the first free entry and a name typed in on its first two lines.
  for (int i = 0; i < 7; ++i) s.keys.Type(key::Enter);
  s.keys.TypeText("PAT");
  s.keys.Type(key::Tab);
  s.keys.TypeText("QUINN");
  s.keys.Type(key::Esc);  // taken after the picture: the lists are saved
  EditNameLists(s.kit, s.d().data);
  return s.keys.seen.at(s.keys.seen.size() - 1);
}

ScreenModel SetupReview() {
  Stage s;
  Pack(s);
  s.keys.Type(key::Esc);
  ReviewRaceSetup(s.d());
  return s.SeenWith("Review entrant count before proceeding.");
}

ScreenModel HeatWon() {
  Stage s("G 2.871\n");
  Pack(s);
  DerbyData& data = s.d().data;
  data.CurrentGroup = 1;
  data.CurrentHeat = 1;
  data.RaceMode = 1;
  s.d().race.Heat(1, 1) = HeatSlot{1, 2, 0, 0};
  s.d().race.TimingFactor = 250;
  s.keys.Type(key::Enter);  // the result stands; the heat is saved
  RunHeat(s.d());
  return s.SeenWith("Press ESC to alter results");
}

ScreenModel TrackTestRuns() {
  // A calibration heat of twelve seconds, then a few test heats.
  Stage s(
      "clock 18:42:05.00\nquantum 0.0035\nB 12.000\nB 2.893\nB 2.912\nG 2.887\nB 2.904\nT 2.950\nG 2.871\nB 2.866\n");
  ScreenModel shot;
  bool taken = false;
  // When the script is used up the track waits, ready: take the picture then, and
  // press Esc at the start line to leave the test loop.
  s.watch->onIdle = [&] {
    if (taken) return;
    shot = s.kit.screen;
    taken = true;
    s.keys.PressNow(key::Esc);
  };
  Choose(s.keys, 1);  // re-calibrate: yes
  Choose(s.keys, 1);  // then Exit Test Mode
  TrackTest(s.d());
  if (!taken) throw ShotError("the track test never waited at the start line");
  return shot;
}

struct Shot {
  const char* file;
  const char* title;
  std::function<ScreenModel()> take;
};

const std::vector<Shot>& Shots() {
  static const std::vector<Shot> shots = {
      {"title.svg", "slopster: the title page with the main menu", TitleAndMenu},
      {"editor.svg", "slopster: the name list editor with a name being typed", NameListEditor},
      {"review.svg", "slopster: the race set-up review of the entrant counts", SetupReview},
      {"heat.svg", "slopster: a heat won on the Gold lane, with its time and speed", HeatWon},
      {"tracktest.svg", "slopster: the track test with its run history and averages", TrackTestRuns},
  };
  return shots;
}

std::string Slurp(const std::string& path, bool& found) {
  std::ifstream in(path, std::ios::binary);
  found = static_cast<bool>(in);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

int Run(const std::string& dir, bool check) {
  int stale = 0;
  for (const Shot& shot : Shots()) {
    const std::string path = dir + "/" + shot.file;
    const std::string svg = ScreenToSvg(shot.take(), shot.title);
    if (check) {
      bool found = false;
      if (Slurp(path, found) != svg) {
        std::fprintf(stderr, "%s: %s\n", path.c_str(), found ? "differs from what the code draws now" : "missing");
        ++stale;
      }
      continue;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << svg;
    out.close();
    if (!out) {
      std::fprintf(stderr, "slopster-shots: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  if (stale) std::fprintf(stderr, "%d picture(s) out of date: run scripts/pictures.sh\n", stale);
  return stale ? 1 : 0;
}

}  // namespace
}  // namespace slop::shots

int main(int argc, char** argv) {
  const bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 + (check ? 1 : 0)) {
    std::fprintf(stderr, "usage: slopster-shots [--check] DIR\n");
    return 2;
  }
  try {
    return slop::shots::Run(argv[argc - 1], check);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "slopster-shots: %s\n", e.what());
    return 1;
  }
}
