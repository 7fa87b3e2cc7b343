// A full derby under load: 25 groups of 16 entrants raced to the end on the script
// track through the real race code, every key wait answered as an operator in a hurry
// would, then the results file written and checked against the brackets. Prints the
// heats, the seconds and the peak memory (the figures of the README).
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "derby/derby.h"
#include "doubles/scriptwatch.h"
#include "model/heatrecord.h"
#include "model/namelist.h"
#include "platform/files/files.h"
#include "platform/track/tracks.h"
#include "race/bracket.h"
#include "race/review.h"
#include "shell/resultsfile.h"
#include "support/fakes.h"

namespace slop {
namespace {

constexpr int kGroupsRaced = 25;
constexpr int kEntrants = 16;

std::string GroupName(int g) {
  static const char* kWords[] = {"CUBS", "WOLF", "BEAR", "WEBELO", "TIGER", "LION", "SCOUT", "EAGLE"};
  return std::string(kWords[(g - 1) % 8]) + "-" + std::to_string(g);
}

// Heats of 2 to 4 seconds, won in turn by both lanes, with a tie now and then.
std::string Script(int heats) {
  std::string s = "# the soak's heats\n";
  for (int i = 0; i < heats; ++i) {
    const char lane = i % 29 == 28 ? 'T' : (i * 7) % 3 == 0 ? 'G' : 'B';
    s += std::string(1, lane) + " " + std::to_string(2 + i % 3) + "." + std::to_string(100 + (i * 37) % 900) + "\n";
  }
  return s;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto end = text.find("\r\n", at);
    if (end == std::string::npos) throw std::runtime_error("a line without CR LF");
    out.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return out;
}

TEST(Soak, TwentyFiveGroupsOfSixteenToTheResultsFile) {
  test::TempDir temp;
  // SLOPSTER_SOAK_DIR races in a given directory instead (the live board's load run
  // watches it); its heat records must have been removed before.
  const char* given = std::getenv("SLOPSTER_SOAK_DIR");
  const std::string base = given && *given ? given : temp.path();
  auto dir = [&base](const std::string& name) { return base + "/" + name; };
  test::WriteFile(dir("heats.txt"), Script(2000));
  doubles::HandClock clock;
  std::string error;
  std::unique_ptr<Track> track = MakeTrack("script:" + dir("heats.txt"), clock, 1, error);
  ASSERT_TRUE(track) << error;
  // A script used up before the derby ends would leave the race waiting for ever.
  auto* script = dynamic_cast<ScriptTrack*>(track.get());
  ASSERT_NE(script, nullptr);
  doubles::ScriptWatch watch(*script);
  watch.onIdle = [] { throw std::runtime_error("the track script ran out of heats"); };

  // Every key wait gets a key other than Esc: the review goes ahead, each result is
  // taken as timed, every tie and place page is passed. A dialog would never be closed
  // by it, so a count far past any derby's keys means one was shown.
  doubles::AnswerKeys keys{key::Space};
  keys.limit = 20000;
  keys.onExhausted = [] { throw std::runtime_error("the race kept asking for keys"); };
  doubles::NullDisplay display;
  doubles::RecordingSpeaker speaker;
  Kit kit(display, keys, clock, speaker);
  doubles::NullPrinter printer;
  Random rng;
  rng.Seed(7);
  Derby d(kit, watch, printer, rng);
  d.data.DataDir = dir("DERBY");
  MakeDirectory(d.data.DataDir);
  for (int g = 1; g <= kGroupsRaced; ++g) {
    d.data.GroupName(g) = MakeField(GroupName(g));
    for (int c = 1; c <= kEntrants; ++c) {
      d.data.NameLine(g, c, 1) = MakeField(CentreLine("CAR" + std::to_string(c)));
      d.data.NameLine(g, c, 2) = MakeField(CentreLine("G" + std::to_string(g)));
    }
  }
  CountGroups(d.data);
  // On disk as the program keeps it, for readers of the directory such as the board.
  ASSERT_EQ(ReplaceFile(NameListPath(d.data), NameListContents(d.data)), 0);

  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(ReviewRaceSetup(d), 1);
  d.data.RaceMode = 1;
  RunRace(d);
  ASSERT_TRUE(WriteResultsFile(d));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);

  ASSERT_EQ(d.data.RaceMode, 1) << "the race was ended early";

  // Every group's bracket ran to its final, and the records on disk are exactly the
  // heats that were raced (both lanes filled), with the results the brackets hold.
  int heats = 0;
  for (int g = 1; g <= kGroupsRaced; ++g) {
    SCOPED_TRACE(GroupName(g));
    int raced = 0, saved = 0;
    HeatRecord r;
    int readError = 0;
    for (int h = 1; h <= kHeats; ++h) {
      const HeatSlot& slot = d.race.Heat(h, g);
      const bool wasRaced = !FullName(d.data, g, slot.Blue).empty() && !FullName(d.data, g, slot.Gold).empty();
      raced += wasRaced;
      if (ReadHeatRecord(HeatRecordPath(d.data, g, h), r, readError) != RecordState::Found) continue;
      ++saved;
      EXPECT_TRUE(wasRaced) << "a record for heat " << h << ", which was a bye";
      EXPECT_EQ(r.Winner(), FullName(d.data, g, slot.Winner)) << "heat " << h;
      EXPECT_EQ(r.Loser(), FullName(d.data, g, slot.Loser)) << "heat " << h;
    }
    EXPECT_EQ(saved, raced);
    EXPECT_NE(FullName(d.data, g, d.race.Heat(50, g).Winner), "") << "no first place";
    // Fifteen entrants lose three heats each, or all but the second place do.
    EXPECT_GE(saved, 44);
    EXPECT_LE(saved, 47);
    heats += saved;
  }

  // The results file: each group in both sections, a heat line per record, three
  // places, and lane victories that add up to the heats.
  const std::vector<std::string> lines = Lines(test::ReadFile(d.data.DataDir + ".txt"));
  std::map<std::string, int> kinds;
  int heatLines = 0, blue = 0, gold = 0;
  for (const std::string& l : lines) {
    if (l.rfind("        [", 0) != 0) continue;
    if (l.find("[ FINISH ") != std::string::npos) {
      ++kinds[l.substr(8, 12)];
      continue;
    }
    ++heatLines;
    const char lane = l.at(12);
    blue += lane == 'B';
    gold += lane == 'G';
    EXPECT_NE(l.find(" defeated "), std::string::npos) << l;
  }
  EXPECT_EQ(heatLines, heats);
  EXPECT_EQ(blue + gold, heats) << "every heat is won on a lane";
  for (const char* place : {"[ FINISH 1 ]", "[ FINISH 2 ]", "[ FINISH 3 ]"})
    EXPECT_EQ(kinds[place], kGroupsRaced) << place;
  std::ostringstream victories;
  victories << "        VICTORIES: " << heats << " ";
  bool overall = false;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i)
    if (lines[i] == "    OVERALL") overall = lines[i + 1] == victories.str();
  EXPECT_TRUE(overall) << "the OVERALL block does not count " << heats << " victories";

  const long peakKb = usage.ru_maxrss;
  std::printf("soak: %d groups of %d entrants, %d heats saved, %ld key waits, %.2f s, peak memory %ld KiB\n",
              kGroupsRaced, kEntrants, heats, keys.reads, seconds, peakKb);
  RecordProperty("heats", heats);
  RecordProperty("milliseconds", static_cast<int>(seconds * 1000));
  RecordProperty("peak_kib", static_cast<int>(peakKb));
}

}  // namespace
}  // namespace slop
