// A derby timed on GPIO lines, in a real terminal: the built program loads a stand-in
// libgpiod.so.2 whose lines a track emulator in this test drives (levels in files, edge
// events with their kernel times through FIFOs). A group of three is raced to its
// places; every heat must show the time of the edge timestamps and the winner they give.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "derbysetup.h"
#include "model/heatrecord.h"

namespace slop {
namespace {

#ifdef SLOPSTER_FAKE_GPIOD_DIR

const std::vector<std::string> kNames = {"AMY", "BEN", "CAL"};
constexpr unsigned kGate = 17, kBlue = 27, kGold = 22;

// The track, driven by what the program shows rather than by the clock: it stands
// ready (the gate closed, both finishes clear) until the program says READY, then runs
// one heat: the gate opens and, once the program has seen it open, the cars reach the
// finish at once in real time but with the kernel times of a real heat. The finishes
// stay tripped until the program waits for the next heat. So every heat is one cycle
// of the track whatever the machine's load: Blue, Gold and a tie in turn.
class TrackEmulator {
 public:
  explicit TrackEmulator(const std::string& dir) {
    for (unsigned line : {kGate, kBlue, kGold}) {
      const std::string base = dir + "/" + std::to_string(line);
      levels_[Index(line)] = ::open((base + ".level").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      ::pwrite(levels_[Index(line)], "1", 1, 0);  // pull-ups: every switch open
      ::mkfifo((base + ".events").c_str(), 0600);
      events_[Index(line)] = ::open((base + ".events").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
  }
  ~TrackEmulator() {
    for (int fd : levels_) ::close(fd);
    for (int fd : events_) ::close(fd);
  }
  // The gate closed and the finishes clear, at the start of the next cycle's kernel time.
  void Ready() {
    const std::int64_t base = (cycles + 1) * 100'000'000'000;  // 100 s of kernel time each
    Switch(kBlue, false, base);
    Switch(kGold, false, base);
    Switch(kGate, true, base + 1'000'000'000);
  }
  // What AnswerTheRace is told while the program waits: a heat when it reads the track
  // ready, the track made ready again once it waits for the next heat.
  void Drive(vt::PtySession& s, const std::string& status) {
    if (!ran_ && status.find("Track READY!") != std::string::npos) {
      Heat(s);
      ran_ = true;
    } else if (ran_ && status.find("Track not READY") != std::string::npos) {
      Ready();
      ran_ = false;
    }
  }
  int cycles = 0;

 private:
  void Heat(vt::PtySession& s) {
    const std::int64_t open = (cycles + 1) * 100'000'000'000 + 10'000'000'000;
    Switch(kGate, false, open);
    // The program draws the start as soon as it has read the gate open, and draws
    // nothing while it waits for it.
    for (int i = 0; i < 100 && !s.Pump(50); ++i) {
    }
    // Blue wins, Gold wins, or both within the tie window, in turn.
    const int turn = cycles % 3;
    const std::int64_t blue = open + (turn == 0 ? 2'345'678'901 : turn == 1 ? 2'900'000'000 : 2'500'000'000);
    const std::int64_t gold = turn == 2 ? blue + 50'000 : open + (turn == 0 ? 2'600'000'000 : 2'700'000'000);
    // Both edges are queued before either line reads tripped: a line that reads tripped
    // with no edge behind it is taken for a lost edge after 20 ms, and this thread can
    // be held up that long between the two writes on a busy machine.
    Queue(kBlue, blue);
    Queue(kGold, gold);
    Level(kBlue, true);
    Level(kGold, true);
    ++cycles;
  }
  static std::size_t Index(unsigned line) { return line == kGate ? 0 : line == kBlue ? 1 : 2; }
  // A switch closed pulls its line low; the level changes before the kernel queues the
  // edge, as on a chip.
  void Switch(unsigned line, bool closed, std::int64_t ns) {
    Level(line, closed);
    Queue(line, ns);
  }
  void Level(unsigned line, bool closed) { ::pwrite(levels_[Index(line)], closed ? "0" : "1", 1, 0); }
  void Queue(unsigned line, std::int64_t ns) {
    if (::write(events_[Index(line)], &ns, sizeof ns) != static_cast<ssize_t>(sizeof ns)) ADD_FAILURE() << "event lost";
  }
  std::array<int, 3> levels_{}, events_{};
  bool ran_ = false;
};

TEST(GpioTrackOnTerminal, AGroupOfThreeRacedWithTheKernelsEdgeTimes) {
  test::TempDir dir;
  test::WriteOneGroup(dir / "DERBY", "CUBS", kNames);
  test::WriteFile(dir / "slopster.cfg", " 100 \r\n");
  ::mkdir((dir / "gpio").c_str(), 0700);
  TrackEmulator track(dir / "gpio");

  vt::PtyOptions options;
  options.cwd = dir.path();
  options.env = {"LD_LIBRARY_PATH=" SLOPSTER_FAKE_GPIOD_DIR, "FAKEGPIOD_DIR=" + (dir / "gpio")};
  vt::PtySession s({SLOPSTER_BINARY, "--track=gpio", "--seed=5", "--sound=off", "DERBY"}, options);
  const std::string notice = "GPIO track gpiochip0, lines 17,27,22: kernel edge times, tie 0.1 ms";
  ASSERT_TRUE(s.WaitForText("What would you like to do?")) << s.Dump();
  EXPECT_NE(s.Output().find("slopster: " + notice), std::string::npos);
  // The title page's frame may reach the terminal in more than one read: the notice's
  // row is looked at once it has come.
  ASSERT_TRUE(s.WaitForText(notice)) << s.Dump();
  EXPECT_EQ(test::Trimmed(s.RowText(23)).find(notice), 6u) << s.Dump();  // centred on the title page
  EXPECT_FALSE(s.Screen().Contains("Simulated track"));
  track.Ready();
  s.Press(VTERM_KEY_RIGHT);
  s.Press(VTERM_KEY_ENTER);
  ASSERT_TRUE(s.WaitForText("Review entrant count before proceeding.")) << s.Dump();
  s.PressChar(' ');

  test::RaceShown shown;
  ASSERT_NO_FATAL_FAILURE(
      test::AnswerTheRace(s, 300, shown, [&](const std::string& status) { track.Drive(s, status); }));
  ASSERT_EQ(shown.places, 3) << s.Dump();
  ASSERT_GE(shown.prompts.size(), 3u);
  for (const test::RaceShown::Prompt& p : shown.prompts) {
    SCOPED_TRACE(p.label + " " + p.time);
    // Blue's 2.345678901 s shows as 2.346 and Gold's 2.7 s as 2.700: the time is the
    // kernel's, not the 30 ms the emulated cars took.
    EXPECT_TRUE((p.time == " 2.346" && p.blueWon) || (p.time == " 2.700" && !p.blueWon)) << s.Dump();
    HeatRecord r;
    int error = 0;
    ASSERT_EQ(ReadHeatRecord(dir / ("DERBY/" + p.label), r, error), RecordState::Found) << error;
    EXPECT_EQ(r.Time(), p.time);
  }
  std::printf("GPIO derby: %zu heats, %d ties, %d track cycles\n", shown.prompts.size(), shown.ties, track.cycles);

  test::LeaveProgram(s);
}

TEST(GpioTrackOnTerminal, AChipWithoutEdgeEventsIsPolledAndSaysSo) {
  test::TempDir dir;
  ::mkdir((dir / "gpio").c_str(), 0700);
  TrackEmulator track(dir / "gpio");
  test::WriteFile(dir / "gpio/no-events", "");
  vt::PtyOptions options;
  options.cwd = dir.path();
  options.env = {"LD_LIBRARY_PATH=" SLOPSTER_FAKE_GPIOD_DIR, "FAKEGPIOD_DIR=" + (dir / "gpio")};
  vt::PtySession s({SLOPSTER_BINARY, "--track=gpio", "--sound=off", "DERBY"}, options);
  ASSERT_TRUE(s.WaitForText("GPIO track gpiochip0, lines 17,27,22: no edge events, polled, clock times")) << s.Dump();
}

#endif

}  // namespace
}  // namespace slop
