// The GPIO track of the built program on a real kernel's chip (gpio-sim) and the real
// libgpiod, in a real terminal: the switches are pulled through sysfs, the kernel
// timestamps their edges, and the program must time its heats by those edges.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "derbysetup.h"
#include "guest.h"
#include "model/heatrecord.h"
#include "platform/track/tracks_gpiod.h"

namespace slop {
namespace {

#ifdef SLOPSTER_HAVE_GPIO

constexpr unsigned kGate = 0, kBlue = 1, kGold = 2;

// The heats the switches were driven through, each with the window its winning time
// must fall in: from the end of the gate's write to the start of the first finish's,
// to the start of the gate's write to the end of the finish's.
struct DrivenHeat {
  bool blueWon = false, tie = false;
  std::int64_t shortestNs = 0, longestNs = 0;
};

// Heat after heat: the gate closed a while, opened, the winner's switch after about a
// quarter of a second, the loser's 80 ms later (or both at once, a tie), then cleared.
class SwitchDriver {
 public:
  explicit SwitchDriver(const test::SimChip& sim) : sim_(sim) {}
  ~SwitchDriver() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  void Run() {
    thread_ = std::thread([this] {
      for (int cycle = 0; !stop_; ++cycle) {
        Pull(kGate, true);
        Sleep(150);
        DrivenHeat heat;
        heat.blueWon = cycle % 3 != 1;
        heat.tie = cycle % 3 == 2;
        const std::int64_t openFrom = guest::NowNs();
        Pull(kGate, false);
        const std::int64_t openTo = guest::NowNs();
        Sleep(250 + 20 * (cycle % 4));
        const unsigned first = heat.blueWon ? kBlue : kGold, second = heat.blueWon ? kGold : kBlue;
        const std::int64_t finishFrom = guest::NowNs();
        Pull(first, true);
        const std::int64_t finishTo = guest::NowNs();
        if (!heat.tie) Sleep(80);
        Pull(second, true);
        heat.shortestNs = finishFrom - openTo;
        heat.longestNs = finishTo - openFrom;
        {
          std::lock_guard<std::mutex> lock(mutex_);
          heats_.push_back(heat);
        }
        Sleep(150);
        Pull(kBlue, false);
        Pull(kGold, false);
      }
    });
  }
  std::vector<DrivenHeat> Heats() {
    std::lock_guard<std::mutex> lock(mutex_);
    return heats_;
  }

 private:
  static void Sleep(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  void Pull(unsigned line, bool closed) {
    if (!sim_.Switch(line, closed)) ADD_FAILURE() << "cannot pull line " << line << " of " << sim_.chip;
  }
  const test::SimChip& sim_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<DrivenHeat> heats_;
};

class GpioOnKernelChip : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string why = test::SimChip::Unavailable();
    if (!why.empty()) GTEST_SKIP() << why;
    std::string error;
    ASSERT_TRUE(sim.Create(error)) << error;
  }
  std::string Option(const std::string& extra = "") const { return "--track=gpio:" + sim.chip + ":0,1,2" + extra; }
  test::SimChip sim;
};

// A group of three raced to its places, ties run again: every time shown and saved is
// the one the kernel's timestamps give, within the window the switches were pulled in,
// and the winner is the lane pulled first. When the program ends, its lines are free.
TEST_F(GpioOnKernelChip, AGroupOfThreeRacedByTheKernelsEdgeTimes) {
  test::TempDir dir;
  test::WriteOneGroup(dir / "DERBY", "CUBS", {"AMY", "BEN", "CAL"});
  test::WriteFile(dir / "slopster.cfg", " 100 \r\n");
  SwitchDriver driver(sim);

  vt::PtyOptions options;
  options.cwd = dir.path();
  vt::PtySession s({SLOPSTER_BINARY, Option(":tie=20"), "--seed=5", "--sound=off", "DERBY"}, options);
  ASSERT_TRUE(s.WaitForText("What would you like to do?")) << s.Output();
  const std::string notice = "GPIO track " + sim.chip + ", lines 0,1,2: kernel edge times, tie 20 ms";
  EXPECT_NE(s.Output().find("slopster: " + notice), std::string::npos) << s.Output();
  for (unsigned line : {kGate, kBlue, kGold}) EXPECT_EQ(sim.Holder(line), "slopster");
  driver.Run();
  ASSERT_NO_FATAL_FAILURE(test::OpenRunDerby(s));
  s.PressChar(' ');

  test::RaceShown shown;
  ASSERT_NO_FATAL_FAILURE(test::AnswerTheRace(s, 600, shown));
  ASSERT_EQ(shown.places, 3) << s.Dump();
  ASSERT_GE(shown.prompts.size(), 3u);
  EXPECT_GE(shown.ties, 1) << "no tie was declared for switches pulled together";

  const std::vector<DrivenHeat> heats = driver.Heats();
  // The kernel stamps the edge while the write is under way, or soon after it (the
  // simulated interrupt runs late, by up to tens of milliseconds under an emulated
  // processor on a busy host); a shown time is rounded to the millisecond.
  constexpr std::int64_t kLate = 50'000'000, kRounding = 500'000;
  for (const test::RaceShown::Prompt& p : shown.prompts) {
    SCOPED_TRACE(p.label + " " + p.time + (p.blueWon ? " Blue" : " Gold"));
    const std::int64_t shownNs = std::llround(std::stod(p.time) * 1e9);
    bool fits = false;
    for (const DrivenHeat& h : heats)
      fits = fits || (!h.tie && h.blueWon == p.blueWon && shownNs + kRounding >= h.shortestNs - kLate &&
                      shownNs - kRounding <= h.longestNs + kLate);
    EXPECT_TRUE(fits) << "no heat driven with this winner took this long";
    HeatRecord r;
    int error = 0;
    ASSERT_EQ(ReadHeatRecord(dir / ("DERBY/" + p.label), r, error), RecordState::Found) << error;
    EXPECT_EQ(r.Time(), p.time);
  }
  std::printf("GPIO derby on %s: %zu heats, %d ties, %zu heats driven\n", sim.chip.c_str(), shown.prompts.size(),
              shown.ties, heats.size());

  ASSERT_NO_FATAL_FAILURE(test::LeaveProgram(s));
  for (unsigned line : {kGate, kBlue, kGold}) EXPECT_EQ(sim.Holder(line), "") << "line " << line << " still held";
}

// A line another program holds stops the start with its name and exit status 3, and
// the program leaves the other lines as it found them; a program killed outright lets
// its lines go with it.
TEST_F(GpioOnKernelChip, AHeldLineStopsTheStartAndAKilledProgramLetsGo) {
  {
    guest::HeldLine held(sim.chip, kBlue, "lightshow");
    ASSERT_TRUE(held.Held()) << std::strerror(errno);
    const guest::Finished refused = guest::RunProgram({SLOPSTER_BINARY, Option(), "--sound=off"});
    EXPECT_TRUE(guest::ExitedWith(refused, 3)) << refused.status << " " << refused.output;
    EXPECT_EQ(refused.output, "slopster: Cannot request GPIO line 1 of " + sim.chip +
                                  " for the Blue finish: it is in use by 'lightshow'\n");
    EXPECT_EQ(sim.Holder(kGate), "");
    EXPECT_EQ(sim.Holder(kGold), "");
    EXPECT_EQ(sim.Holder(kBlue), "lightshow");
  }

  test::TempDir dir;
  test::WriteOneGroup(dir / "DERBY", "CUBS", {"AMY", "BEN"});
  test::WriteFile(dir / "slopster.cfg", " 100 \r\n");
  vt::PtyOptions options;
  options.cwd = dir.path();
  vt::PtySession s({SLOPSTER_BINARY, Option(), "--sound=off", "DERBY"}, options);
  ASSERT_TRUE(s.WaitForText("What would you like to do?")) << s.Output();
  for (unsigned line : {kGate, kBlue, kGold}) EXPECT_EQ(sim.Holder(line), "slopster");
  s.Signal(SIGKILL);
  ASSERT_TRUE(s.WaitExit().has_value());
  for (unsigned line : {kGate, kBlue, kGold}) EXPECT_EQ(sim.Holder(line), "") << "line " << line;
}

// The chip named by its label or its number, and the refusals the real kernel gives: a
// chip that is not there, a device that is no GPIO chip, a line past the chip's end,
// and a chip the user may not open.
TEST_F(GpioOnKernelChip, TheChipByEveryNameAndTheRefusalsOfTheStart) {
  const std::string number = sim.chip.substr(std::string("gpiochip").size());
  for (const std::string& name : {sim.label, number, "/dev/" + sim.chip}) {
    SCOPED_TRACE(name);
    // The chip is found, so the start goes as far as the lines: one held by another
    // program here, which stops it before the terminal is needed.
    guest::HeldLine held(sim.chip, kGold, "lightshow");
    const guest::Finished done = guest::RunProgram({SLOPSTER_BINARY, "--track=gpio:" + name + ":0,1,2", "--sound=off"});
    EXPECT_TRUE(guest::ExitedWith(done, 3)) << done.status << " " << done.output;
    EXPECT_EQ(done.output, "slopster: Cannot request GPIO line 2 of " + sim.chip +
                               " for the Gold finish: it is in use by 'lightshow'\n");
  }
  ASSERT_EQ(::chmod(("/dev/" + sim.chip).c_str(), 0600), 0);
  const struct {
    std::string option;
    uid_t uid;
    std::string message;
  } cases[] = {
      {"gpio:gpiochip9:0,1,2", 0,
       "Cannot open the GPIO chip gpiochip9: No such file or directory"
       " (is its driver loaded? ls /dev/gpiochip* lists the chips)"},
      {"gpio:/dev/null:0,1,2", 0,
       "Cannot open the GPIO chip /dev/null: Inappropriate ioctl for device (not a GPIO chip)"},
      {"gpio:" + sim.chip + ":0,1,9", 0,
       "The GPIO chip " + sim.chip + " has 8 lines: there is no line 9 for the Gold finish"},
      {"gpio:" + sim.chip + ":0,1,2", 65534,
       "Cannot open the GPIO chip " + sim.chip +
           ": Permission denied (the user needs to be"
           " in the gpio group, or a udev rule must give access to the chip: see the manual page)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.option);
    const guest::Finished done = guest::RunProgram({SLOPSTER_BINARY, "--track=" + c.option, "--sound=off"}, c.uid);
    EXPECT_TRUE(guest::ExitedWith(done, 3)) << done.status << " " << done.output;
    EXPECT_EQ(done.output, "slopster: " + c.message + "\n");
  }
}

// The kernel keeps a line's edges that nobody reads up to its queue's depth and drops
// the newest after that, as the stand-in library does: the track reads the oldest, the
// ones a heat's times come from.
TEST_F(GpioOnKernelChip, EdgesNobodyReadsAreKeptUpToTheQueuesDepth) {
  std::string error;
  std::unique_ptr<GpioDevice> device = MakeGpiodDevice(error);
  ASSERT_TRUE(device) << error;
  ASSERT_EQ(device->Open(sim.chip), 0);
  GpioRequest request;
  request.offsets = {kGate, kBlue, kGold};
  request.activeLow = {true, true, true};
  int failed = -1;
  ASSERT_EQ(device->Request(request, failed), 0) << failed;
  std::vector<std::int64_t> writes;
  // The switches are pulled 25 ms apart: the simulated chip's interrupt can come late
  // on a busy host (16 ms was seen), and each edge must still stamp inside its own
  // window for the test to tell which ones the kernel kept.
  for (int i = 0; i < kGpioQueueDepth + 8; ++i) {
    writes.push_back(guest::NowNs());
    ASSERT_TRUE(sim.Switch(kGate, i % 2 == 0));
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::vector<GpioEvent> events;
  ASSERT_EQ(device->ReadEvents(events), 0);
  ASSERT_EQ(events.size(), static_cast<std::size_t>(kGpioQueueDepth));
  for (std::size_t i = 0; i < events.size(); ++i) {
    EXPECT_EQ(events[i].line, kGpioGate);
    EXPECT_GE(events[i].ns, writes[i]) << "edge " << i << " is not the write it should be";
    if (i + 1 < writes.size()) {
      EXPECT_LT(events[i].ns, writes[i + 1]) << "edge " << i;
    }
  }
  events.clear();
  ASSERT_EQ(device->ReadEvents(events), 0);
  EXPECT_TRUE(events.empty());
  device->Release();
}

#endif

}  // namespace
}  // namespace slop
