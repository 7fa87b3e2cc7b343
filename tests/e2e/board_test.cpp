// The live board beside a real derby: two groups raced in a real terminal on the script
// track while the built board serves the same data directory on a loopback port. After
// every accepted heat the board shows it, and the heat it names as now racing is the
// one the race runs next; a headless browser loads the page mid-derby; at the end the
// places and the CSV rows agree with the race.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "boardrace.h"
#include "derbysetup.h"
#include "entrants/namefile.h"
#include "model/derbydata.h"
#include "support/boardkit.h"
#include "support/fakes.h"
#include "ui/bigtext.h"
#include "vtharness.h"

namespace slop {
namespace {

struct Group {
  std::string name;
  std::vector<std::string> entrants;  // in the code page of the lists
};
// A name with the PC's e-acute (0x82), which the board must serve as UTF-8.
const std::vector<Group> kGroups = {{"CUBS", {"AMY", "BEN", "CAL", "DAN", "EVE"}}, {"WOLF", {"FAY", "GUS", "JOS\x82"}}};

std::string Utf8Name(const std::string& cp437) {
  std::string out;
  for (char c : cp437) {
    if (c == '\x82')
      out += "\xC3\xA9";
    else
      out += c;
  }
  return out;
}

nlohmann::json Json(int port) {
  const auto r = test::HttpGet(port, "/derby.json");
  if (r.status != 200) return nullptr;
  return nlohmann::json::parse(r.body, nullptr, false);
}

bool HasHeat(const nlohmann::json& j, const std::string& label) {
  if (!j.is_object()) return false;
  for (const auto& g : j["groups"])
    for (const auto& h : g["heats"])
      if (h["label"] == label) return true;
  return false;
}

// Runs a program to its end (at most `seconds`); its standard output.
std::string RunCapture(const std::vector<std::string>& argv, const std::string& home, int seconds, int& status) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    const int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 2);
    ::setenv("HOME", home.c_str(), 1);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::string text;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  for (;;) {
    pollfd p{out[0], POLLIN, 0};
    const int left = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
    if (left <= 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    if (::poll(&p, 1, left) <= 0) continue;
    char buf[65536];
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    if (n <= 0) break;
    text.append(buf, static_cast<std::size_t>(n));
  }
  ::close(out[0]);
  int st = 0;
  ::waitpid(pid, &st, 0);
  status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return text;
}

// Debian's Chromium, headless, with nothing of its own going on the network.
std::vector<std::string> Browser(const std::string& profile) {
  std::vector<std::string> v = {"chromium",
                                "--headless",
                                "--disable-gpu",
                                "--disable-quic",
                                "--no-first-run",
                                "--disable-background-networking",
                                "--disable-component-update",
                                "--disable-sync",
                                "--user-data-dir=" + profile};
  if (::geteuid() == 0) v.push_back("--no-sandbox");  // the sandbox refuses to run as root
  return v;
}

bool HaveChromium() { return std::system("command -v chromium >/dev/null 2>&1") == 0; }

TEST(BoardEndToEnd, TwoGroupsRacedWhileTheBoardServes) {
  test::TempDir dir;
  {
    test::TestKit t;
    DerbyData data;
    data.DataDir = dir / "DERBY";
    ::mkdir(data.DataDir.c_str(), 0777);
    for (std::size_t g = 0; g < kGroups.size(); ++g) {
      data.GroupName(static_cast<int>(g) + 1) = MakeField(kGroups[g].name);
      for (std::size_t i = 0; i < kGroups[g].entrants.size(); ++i)
        data.NameLine(static_cast<int>(g) + 1, static_cast<int>(i) + 1, 1) = MakeField(kGroups[g].entrants[i]);
    }
    ASSERT_TRUE(SaveNameList(t.kit, data));
  }
  std::string script = "# one heat a line, winners taking turns\n";
  for (int i = 0; i < 90; ++i) script += (i % 3 == 2 ? "G 3." : "B 2.") + std::to_string(100 + i) + "\n";
  test::WriteFile(dir / "heats.txt", script);

  test::BoardProcess board(SLOPSTER_BOARD_BINARY, "DERBY", dir.path());
  EXPECT_NE(board.printed().find("http://127.0.0.1:"), std::string::npos);
  nlohmann::json j = Json(board.port());
  ASSERT_TRUE(j.is_object());
  EXPECT_TRUE(j["now"].is_null()) << "nothing races before the race program runs";
  ASSERT_FALSE(j["next"].empty()) << j.dump();
  std::string expectNext = j["next"][0]["label"];
  EXPECT_EQ(expectNext, "CUBS____.#09");

  vt::PtyOptions options;
  options.cwd = dir.path();
  vt::PtySession s({SLOPSTER_BINARY, "--track=script:heats.txt", "--seed=5", "--sound=off", "DERBY"}, options);
  ASSERT_NO_FATAL_FAILURE(test::OpenRunDerbyUncalibrated(s));
  s.PressChar(' ');

  std::vector<std::string> pages;  // "CUBS FIRST AMY", ...
  std::set<std::string> accepted;
  bool browsed = false;
  double slowest = 0;
  const std::string shot = std::getenv("BOARD_SCREENSHOT") ? std::getenv("BOARD_SCREENSHOT") : dir / "board.png";
  test::RaceOperator op;
  op.done = [&] { return pages.size() >= 6; };
  op.shown = [&](test::RaceStep step, const test::RaceScreen& screen) {
    if (step == test::RaceStep::Result) {
      EXPECT_EQ(screen.status.substr(1, 12), expectNext) << "the board named another heat as now racing";
      return;
    }
    if (step != test::RaceStep::Page) return;
    std::string which;
    for (const Group& g : kGroups)
      if (const auto [place, name] = test::PlaceShown(s, g.entrants); !place.empty())
        which = g.name + " " + place + " " + name;
    ASSERT_FALSE(which.empty()) << s.Dump();
    pages.push_back(which);
    // The first group's final is decided: the browser reads the board while the
    // second group still races.
    if (which.rfind("CUBS FIRST", 0) == 0 && HaveChromium()) {
      int st = 0;
      auto argv = Browser(dir / "profile");
      argv.push_back("--dump-dom");
      argv.push_back(board.Url());
      const std::string dom = RunCapture(argv, dir.path(), 90, st);
      EXPECT_EQ(st, 0);
      EXPECT_EQ(dom.find("Now racing"), std::string::npos) << "a place page is up: " << dom;
      EXPECT_NE(dom.find("CUBS: First place"), std::string::npos) << dom;
      EXPECT_NE(dom.find("WOLF heat 44"), std::string::npos) << dom;
      const auto first = dom.find("First: <span class=\"place\">");
      ASSERT_NE(first, std::string::npos) << dom;
      EXPECT_EQ(dom.find(">" + which.substr(11) + "</a>", first), dom.find("</a>", first) - which.substr(11).size() - 1)
          << "the first place, linked to its page: " << dom.substr(first, 200);
      // Every entrant is on its group's page and in the list of every entrant.
      const std::string everyone = test::HttpGet(board.port(), "/search").body;
      for (const Group& g : kGroups)
        for (const auto& name : g.entrants) EXPECT_NE(everyone.find(Utf8Name(name)), std::string::npos) << name;
      argv = Browser(dir / "profile2");
      argv.insert(argv.end(), {"--hide-scrollbars", "--window-size=1100,1500", "--screenshot=" + shot, board.Url()});
      RunCapture(argv, dir.path(), 90, st);
      EXPECT_EQ(st, 0);
      std::ifstream png(shot, std::ios::binary);
      char magic[8] = {};
      png.read(magic, 8);
      EXPECT_EQ(std::string(magic + 1, 3), "PNG") << shot;
      browsed = true;
    }
  };
  op.answered = [&](test::RaceStep step, const test::RaceScreen& screen) {
    if (step != test::RaceStep::Result) return;
    // The result is saved once the key is taken: the board shows it within a second,
    // with the heat after it as now racing.
    const std::string label = screen.status.substr(1, 12);
    accepted.insert(label);
    const auto start = std::chrono::steady_clock::now();
    // How soon is measured by the load run and the live browser test; here every heat
    // must show, with room for a busy machine.
    while (!HasHeat(j = Json(board.port()), label) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(10))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    slowest = std::max(slowest, took);
    ASSERT_TRUE(HasHeat(j, label)) << label << " never showed";
    // Taken: nothing races until the next heat's screen is up; the race takes the
    // first heat on deck.
    expectNext = j["now"].is_object() ? std::string(j["now"]["label"])
                 : !j["next"].empty() ? std::string(j["next"][0]["label"])
                                      : std::string("none");
    EXPECT_NE(expectNext, label);
  };
  ASSERT_NO_FATAL_FAILURE(test::OperateRace(s, 400, op));
  ASSERT_EQ(pages.size(), 6u) << s.Dump();  // third, second and first of both groups
  EXPECT_EQ(expectNext, "none");
  EXPECT_TRUE(browsed || !HaveChromium());
  std::printf("board: %zu heats, each on the board within %.3f s\n", accepted.size(), slowest);

  // The places on the board are the pages the race showed.
  j = Json(board.port());
  EXPECT_EQ(j["finished"], true);
  for (const std::string& p : pages) {
    const std::string group = p.substr(0, 4), place = p.substr(5, p.find(' ', 5) - 5),
                      name = p.substr(p.find(' ', 5) + 1);
    const std::string key = place == "FIRST" ? "first" : place == "SECOND" ? "second" : "third";
    bool found = false;
    for (const auto& g : j["groups"])
      if (g["name"] == group) {
        EXPECT_EQ(g["places"][key], Utf8Name(name)) << p;
        found = true;
      }
    EXPECT_TRUE(found) << p;
  }
  // One CSV row per record on disk.
  std::size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir / "DERBY"))
    files += e.path().extension().string().rfind(".#", 0) == 0;
  const auto csv = test::HttpGet(board.port(), "/results.csv");
  ASSERT_EQ(csv.status, 200);
  std::size_t rows = 0;
  for (std::size_t at = 0; (at = csv.body.find("\r\n", at)) != std::string::npos; at += 2) ++rows;
  EXPECT_EQ(rows, files + 1);
  EXPECT_EQ(files, accepted.size());

  ASSERT_TRUE(s.WaitForText("What would you like to do?")) << s.Dump();
  s.Press(VTERM_KEY_LEFT);
  s.Press(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.WaitForText("Are you sure you want to exit?")) << s.Dump();
  s.Press(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.WaitExit().has_value());
  // The board wrote nothing into the directory and took no lock there.
  EXPECT_EQ(board.Stop(), 0);
}

}  // namespace
}  // namespace slop
