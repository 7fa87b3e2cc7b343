// The GPIO track above its chip operations: the option, the lines and their flags, the
// heat timed from the kernel's edge timestamps, the polled fall-back, and the errors at
// start.
#include "platform/track/tracks_gpio.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <deque>
#include <mutex>
#include <thread>

#include "support/fakes.h"
#include "timing/sensors.h"

namespace slop::test {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// A chip as the kernel shows it: three lines with values, and a queue of edge events
// per line that holds 16 and drops the newest when full.
class FakeChip final : public GpioDevice {
 public:
  int Open(const std::string& chip) override {
    opened = chip;
    return openError;
  }
  std::string ChipName() override { return "gpiochip9"; }
  unsigned LineCount() override { return lineCount; }
  int Request(const GpioRequest& request, int& failedLine) override {
    requests.push_back(request);
    const int error = request.bothEdges ? edgeRequestError : plainRequestError;
    if (error != 0) {
      failedLine = failingLine;
      return error;
    }
    held = true;
    return 0;
  }
  std::string LineHolder(unsigned offset) override {
    holderAsked = offset;
    return holder;
  }
  int ReadValues(std::array<bool, 3>& values) override {
    ++valueReads;
    values = active;
    return readError;
  }
  int ReadEvents(std::vector<GpioEvent>& events) override {
    ++eventReads;
    if (eventError != 0) return eventError;
    for (int line = 0; line < 3; ++line) {
      auto& queue = queues[static_cast<std::size_t>(line)];
      for (const std::int64_t ns : queue) events.push_back({line, ns});
      queue.clear();
    }
    return 0;
  }
  void Release() override {
    held = false;
    ++releases;
    if (released != nullptr) ++*released;
  }

  // The line changes at kernel time `ns`: its value now, its event queued (unless the
  // queue is full, or the event is still on its way).
  void Edge(int line, std::int64_t ns, bool nowActive, bool queued = true) {
    active[static_cast<std::size_t>(line)] = nowActive;
    auto& queue = queues[static_cast<std::size_t>(line)];
    if (queued && queue.size() < kGpioQueueDepth) queue.push_back(ns);
  }

  std::string opened;
  int openError = 0, edgeRequestError = 0, plainRequestError = 0, failingLine = 0;
  int readError = 0, eventError = 0;
  unsigned lineCount = 54;
  std::string holder;
  unsigned holderAsked = 0;
  std::vector<GpioRequest> requests;
  bool held = false;
  int releases = 0, valueReads = 0, eventReads = 0;
  int* released = nullptr;                          // counts on after the track has destroyed the fake
  std::array<bool, 3> active{false, false, false};  // gate open, finishes clear
  std::array<std::deque<std::int64_t>, 3> queues;
};

struct Rig {
  doubles::HandClock clock;
  FakeChip* chip = nullptr;
  std::unique_ptr<GpioTrack> track;
  std::string error;

  explicit Rig(const std::string& option = "", int edgeRequestError = 0) {
    auto device = std::make_unique<FakeChip>();
    chip = device.get();
    chip->edgeRequestError = edgeRequestError;
    track = std::make_unique<GpioTrack>(std::move(device), clock);
    GpioTrackChoice choice;
    EXPECT_TRUE(ParseGpioChoice(option, choice, error)) << error;
    EXPECT_TRUE(track->Start(choice, error)) << error;
  }
  int Read() {
    clock.now += 1000;  // a read takes a microsecond
    return track->ReadStatus() & 0xE0;
  }
  // The gate is closed and the wait loop sees READY.
  void Ready() {
    chip->Edge(kGpioGate, clock.now, true);
    EXPECT_EQ(Read(), 0x20);
    EXPECT_EQ(Read(), 0x20);
  }
  // The counting loop: reads until a finish shows (at most `limit` reads).
  int Count(int limit = 1'000'000) {
    int f = 0x20;
    for (int i = 0; i < limit && f == 0x20; ++i) f = Read() & 0xA0;
    return f;
  }
};

TEST(GpioChoice, ReadsTheChipTheLinesAndTheTieWindow) {
  const struct {
    const char* text;
    const char* chip;
    unsigned gate, blue, gold;
    bool gateInv, blueInv, goldInv;
    std::int64_t tieNs;
  } cases[] = {
      {"", "gpiochip0", 17, 27, 22, false, false, false, 100'000},
      {":gpiochip2", "gpiochip2", 17, 27, 22, false, false, false, 100'000},
      {":/dev/gpiochip1:5,6i,13", "/dev/gpiochip1", 5, 6, 13, false, true, false, 100'000},
      {"::4i,3,2i", "gpiochip0", 4, 3, 2, true, false, true, 100'000},
      {":1:7,8,9:tie=0.25", "1", 7, 8, 9, false, false, false, 250'000},
      {":tie=0", "gpiochip0", 17, 27, 22, false, false, false, 0},
      {":tie=2", "gpiochip0", 17, 27, 22, false, false, false, 2'000'000},
  };
  for (const auto& c : cases) {
    GpioTrackChoice choice;
    std::string error;
    ASSERT_TRUE(ParseGpioChoice(c.text, choice, error)) << c.text << ": " << error;
    EXPECT_EQ(choice.chip, c.chip) << c.text;
    EXPECT_EQ(choice.lines[0].offset, c.gate) << c.text;
    EXPECT_EQ(choice.lines[1].offset, c.blue) << c.text;
    EXPECT_EQ(choice.lines[2].offset, c.gold) << c.text;
    EXPECT_EQ(choice.lines[0].inverted, c.gateInv) << c.text;
    EXPECT_EQ(choice.lines[1].inverted, c.blueInv) << c.text;
    EXPECT_EQ(choice.lines[2].inverted, c.goldInv) << c.text;
    EXPECT_EQ(choice.tieNs, c.tieNs) << c.text;
  }
}

TEST(GpioChoice, AMalformedOptionSaysWhatIsWrong) {
  const struct {
    const char* text;
    const char* says;
  } cases[] = {
      {"chip", "Unknown track 'gpiochip'"},
      {":c:17,27", "three line offsets"},
      {":c:17,27,22,23", "three line offsets"},
      {":c:17,x,22", "'x' is no line offset for the Blue finish"},
      {":c:17,27,-1", "'-1' is no line offset for the Gold finish"},
      {":c:17,27,22ii", "'22ii'"},
      {":c:17,27,i", "'i'"},
      {":c:17,27,70000", "'70000'"},
      {":c:17,17,22", "the starting gate and the Blue finish cannot share line 17"},
      {":c:17,27,22:tie=fast", "tie=MS takes milliseconds from 0 to 100, not 'fast'"},
      {":tie=-1", "not '-1'"},
      {":tie=101", "not '101'"},
      {":tie=", "not ''"},
      {":c:17,27,22:extra", "takes a chip, three line offsets and tie=MS"},
  };
  for (const auto& c : cases) {
    GpioTrackChoice choice;
    std::string error;
    EXPECT_FALSE(ParseGpioChoice(c.text, choice, error)) << c.text;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.text << " -> " << error;
  }
}

TEST(GpioTrack, MapsTheLinesToTheStatusBitsAndAsksForPullUpsAndBothEdges) {
  // Logical values (the kernel applies active-low): gate active = closed, finish active
  // = a car there.
  const struct {
    bool gate, blue, gold;
    int status;
  } cases[] = {
      {true, false, false, 0x20},   // READY
      {false, false, false, 0x60},  // gate open, finishes clear
      {true, true, false, 0xA0},   {true, false, true, 0x00},  {true, true, true, 0x80},
      {false, true, false, 0xE0},  {false, false, true, 0x40}, {false, true, true, 0xC0},
  };
  for (const auto& c : cases) EXPECT_EQ(GpioStatus({c.gate, c.blue, c.gold}), c.status) << c.gate << c.blue << c.gold;

  Rig rig(":gpiochip9:5,6i,13");
  ASSERT_EQ(rig.chip->requests.size(), 1u);
  const GpioRequest& r = rig.chip->requests[0];
  EXPECT_EQ(rig.chip->opened, "gpiochip9");
  EXPECT_EQ(r.offsets, (std::array<unsigned, 3>{5, 6, 13}));
  // A switch closed to ground reads active; the inverted line reads active when high.
  EXPECT_EQ(r.activeLow, (std::array<bool, 3>{true, false, true}));
  EXPECT_TRUE(r.pullUp);
  EXPECT_TRUE(r.bothEdges);
  EXPECT_TRUE(rig.track->EdgeEvents());
  EXPECT_FALSE(rig.track->Simulated());
  EXPECT_EQ(&rig.track->HeatClock(), &rig.clock);
  EXPECT_EQ(rig.track->Notice(), "GPIO track gpiochip9, lines 5,6i,13: kernel edge times, tie 0.1 ms");
}

TEST(GpioTrack, TimesTheHeatFromTheFirstGateEdgeOfABounceToTheFirstFinishEdge) {
  Rig rig;
  // The gate is closed with a bounce before READY is seen: those edges are not the start.
  rig.chip->Edge(kGpioGate, 100, true);
  rig.chip->Edge(kGpioGate, 200, false);
  rig.Ready();
  // A knock on the closed gate bounces its contact while the track still reads READY.
  rig.chip->Edge(kGpioGate, rig.clock.now + 100, false);
  rig.chip->Edge(kGpioGate, rig.clock.now + 200, true);
  EXPECT_EQ(rig.Read(), 0x20);
  rig.clock.now += 50 * kMs;
  // It opens with a bounce, and a read in the middle of it catches the contact closed:
  // the car started at the first edge all the same.
  const std::int64_t open = rig.clock.now + 300;
  rig.chip->Edge(kGpioGate, open, false);
  rig.chip->Edge(kGpioGate, open + 40'000, true);
  EXPECT_EQ(rig.Read(), 0x20);
  rig.chip->Edge(kGpioGate, open + 90'000, false);
  EXPECT_EQ(rig.Read(), 0x60);
  // More bounce seen in the counting loop is later still.
  rig.chip->Edge(kGpioGate, open + 500'000, true);
  EXPECT_EQ(rig.Read() & 0xA0, 0x20);
  rig.chip->Edge(kGpioGate, open + 600'000, false);
  EXPECT_EQ(rig.Read() & 0xA0, 0x20);
  // Gold crosses 2.5 s after the opening, its sensor bouncing too; Blue 3 ms later.
  rig.clock.now += 2500 * kMs;
  rig.chip->Edge(kGpioGold, open + 2'500'000'000, true);
  rig.chip->Edge(kGpioGold, open + 2'500'010'000, false);
  rig.chip->Edge(kGpioGold, open + 2'500'020'000, true);
  rig.clock.now += 3 * kMs;
  rig.chip->Edge(kGpioBlue, open + 2'503'000'000, true);
  EXPECT_EQ(rig.Count(), 0x00);  // Gold won
  HeatTiming timing;
  ASSERT_TRUE(rig.track->MeasuredHeat(timing));
  EXPECT_EQ(timing.ns, 2'500'000'000);
  EXPECT_EQ(timing.boundNs, 1);
}

TEST(GpioTrack, AKnockOnTheClosedGateIsNotTheStart) {
  Rig rig;
  rig.Ready();
  rig.chip->Edge(kGpioGate, rig.clock.now + 100, false);
  rig.chip->Edge(kGpioGate, rig.clock.now + 200, true);
  EXPECT_EQ(rig.Read(), 0x20);
  rig.clock.now += 50 * kMs;
  const std::int64_t open = rig.clock.now;
  rig.chip->Edge(kGpioGate, open, false);
  EXPECT_EQ(rig.Read(), 0x60);
  rig.clock.now += 2000 * kMs;
  rig.chip->Edge(kGpioBlue, open + 2000 * kMs, true);
  EXPECT_EQ(rig.Count(), 0xA0);
  HeatTiming timing;
  ASSERT_TRUE(rig.track->MeasuredHeat(timing));
  EXPECT_EQ(timing.ns, 2000 * kMs);
}

TEST(GpioTrack, FinishesCloserThanTheTieWindowAreATie) {
  const struct {
    const char* option;
    std::int64_t goldAfterBlue;  // may be negative: Gold first
    bool goldLate;               // Gold's edge reaches the queue only on a later read
    int outcome;
  } cases[] = {
      {"", 0, false, 0x80},
      {"", 60'000, false, 0x80},
      {"", 99'999, false, 0x80},
      {"", 100'000, false, 0xA0},
      {"", -100'000, false, 0x00},
      {"", 2 * kMs, false, 0xA0},
      {"", 60'000, true, 0x80},  // still within the window when it arrives
      {":tie=0", 0, false, 0x80},
      {":tie=0", 1, false, 0xA0},
      {"::17,27,22:tie=5", 4 * kMs, true, 0x80},
      {"::17,27,22:tie=5", 5 * kMs, true, 0xA0},
  };
  for (const auto& c : cases) {
    Rig rig(c.option);
    rig.Ready();
    const std::int64_t open = rig.clock.now;
    rig.chip->Edge(kGpioGate, open, false);
    EXPECT_EQ(rig.Read(), 0x60);
    const std::int64_t blue = open + 3000 * kMs;
    const std::int64_t gold = blue + c.goldAfterBlue;
    rig.clock.now = std::max(blue, gold) + 10'000;
    rig.chip->Edge(kGpioBlue, blue, true);
    rig.chip->Edge(kGpioGold, gold, true, !c.goldLate);
    int f = rig.Read() & 0xA0;
    if (c.goldLate) {
      EXPECT_EQ(f, 0x20) << "the heat must wait for the other lane's edge";
      rig.chip->queues[kGpioGold].push_back(gold);
    }
    if (f == 0x20) f = rig.Count();
    EXPECT_EQ(f, c.outcome) << c.option << " " << c.goldAfterBlue;
    HeatTiming timing;
    ASSERT_TRUE(rig.track->MeasuredHeat(timing)) << c.option << " " << c.goldAfterBlue;
    EXPECT_EQ(timing.ns, std::min(blue, gold) - open);
  }
}

TEST(GpioTrack, AFullQueueKeepsTheEarliestEdgesAndALostFinishFallsBackToTheClock) {
  Rig rig;
  rig.Ready();
  // The gate bounces 40 times before the next read: the kernel keeps the first 16.
  const std::int64_t open = rig.clock.now;
  for (int i = 0; i < 40; ++i) rig.chip->Edge(kGpioGate, open + i * 10'000, i % 2 == 0 ? false : true);
  rig.chip->active[kGpioGate] = false;
  EXPECT_EQ(rig.Read(), 0x60);
  // Blue's sensor chatters 30 times in one go: the finish is the first of them.
  rig.clock.now = open + 2000 * kMs;
  for (int i = 0; i < 30; ++i) rig.chip->Edge(kGpioBlue, open + 1990 * kMs + i * 1000, i % 2 == 0);
  rig.chip->active[kGpioBlue] = true;
  EXPECT_EQ(rig.Count(), 0xA0);
  HeatTiming timing;
  ASSERT_TRUE(rig.track->MeasuredHeat(timing));
  EXPECT_EQ(timing.ns, 1990 * kMs);
}

TEST(GpioTrack, AFinishLineSeenBeforeItsEdgeWaitsForTheEdgeAndALostEdgeLeavesTheClock) {
  Rig rig;
  rig.Ready();
  const std::int64_t open = rig.clock.now;
  rig.chip->Edge(kGpioGate, open, false);
  EXPECT_EQ(rig.Read(), 0x60);
  rig.clock.now += 2000 * kMs;
  rig.chip->Edge(kGpioBlue, rig.clock.now - 500, true, false);  // value first
  EXPECT_EQ(rig.Read() & 0xA0, 0x20);
  EXPECT_EQ(rig.Read() & 0xA0, 0x20);
  rig.chip->queues[kGpioBlue].push_back(open + 2000 * kMs - 500);
  EXPECT_EQ(rig.Count(), 0xA0);
  HeatTiming timing;
  ASSERT_TRUE(rig.track->MeasuredHeat(timing));
  EXPECT_EQ(timing.ns, 2000 * kMs - 500);

  // The kernel dropped Gold's edge: the line reads tripped, and after a short wait for
  // the edge the heat is timed by the clock readings around the reads that saw the gate
  // open and the finish, not by the end of the wait.
  rig.chip->Edge(kGpioBlue, rig.clock.now, false);
  rig.Ready();
  const std::int64_t lastReady = rig.clock.now;
  rig.chip->Edge(kGpioGate, rig.clock.now, false);
  EXPECT_EQ(rig.Read(), 0x60);
  rig.clock.now += 3000 * kMs;
  EXPECT_EQ(rig.Read(), 0x60);
  const std::int64_t lastClear = rig.clock.now;
  rig.chip->Edge(kGpioGold, rig.clock.now, true, false);
  const std::int64_t seen = rig.clock.now;
  EXPECT_EQ(rig.Count(), 0x00);
  EXPECT_GE(rig.clock.now - seen, GpioTrack::kEventWaitNs);
  EXPECT_LT(rig.clock.now - seen, GpioTrack::kEventWaitNs + kMs);
  ASSERT_TRUE(rig.track->MeasuredHeat(timing));
  // Gate between the last READY read and the next; finish between the last clear read
  // and the next: each read takes a microsecond here.
  EXPECT_EQ(timing.ns, lastClear - lastReady);
  EXPECT_EQ(timing.boundNs, 1000);
}

TEST(GpioTrack, EdgesOfAnotherHeatOrAStoppedHeatAreNotTaken) {
  Rig rig;
  // Edges that waited in the queues while nobody read belong to no heat.
  rig.chip->Edge(kGpioGate, 5, true);
  rig.chip->Edge(kGpioBlue, 6, true);
  rig.chip->Edge(kGpioBlue, 7, false);
  rig.track->PrepareHeat();
  EXPECT_TRUE(rig.chip->queues[kGpioBlue].empty());
  rig.Ready();
  rig.chip->Edge(kGpioGate, rig.clock.now, false);
  EXPECT_EQ(rig.Read(), 0x60);
  rig.track->StopHeat();  // Esc: the cars never came
  HeatTiming timing;
  EXPECT_FALSE(rig.track->MeasuredHeat(timing));
  rig.chip->Edge(kGpioBlue, rig.clock.now, true);
  EXPECT_EQ(rig.Read(), 0xE0);  // the line as it reads, no heat timed
  EXPECT_FALSE(rig.track->MeasuredHeat(timing));

  // A gate that opens while a finish reads tripped starts no heat.
  rig.chip->Edge(kGpioBlue, rig.clock.now, false);
  rig.Ready();
  rig.chip->Edge(kGpioBlue, rig.clock.now, true);
  rig.chip->Edge(kGpioGate, rig.clock.now, false);
  EXPECT_EQ(rig.Read(), 0xE0);
  rig.chip->Edge(kGpioBlue, rig.clock.now, false);
  EXPECT_EQ(rig.Read(), 0x60);
  rig.chip->Edge(kGpioBlue, rig.clock.now + 1000, true);
  EXPECT_EQ(rig.Read(), 0xE0);
  EXPECT_FALSE(rig.track->MeasuredHeat(timing));
}

TEST(GpioTrack, AChipWithoutEdgeEventsIsPolled) {
  Rig rig("", ENODEV);
  ASSERT_EQ(rig.chip->requests.size(), 2u);
  EXPECT_TRUE(rig.chip->requests[0].bothEdges);
  EXPECT_FALSE(rig.chip->requests[1].bothEdges);
  EXPECT_TRUE(rig.chip->requests[1].pullUp);
  EXPECT_FALSE(rig.track->EdgeEvents());
  EXPECT_NE(rig.track->Notice().find("GPIO track gpiochip9, lines 17,27,22: no edge events, polled, clock times"),
            std::string::npos)
      << rig.track->Notice();
  rig.chip->active = {true, false, false};
  EXPECT_EQ(rig.Read(), 0x20);
  rig.chip->active = {false, false, false};
  EXPECT_EQ(rig.Read(), 0x60);
  rig.chip->active = {false, true, true};
  EXPECT_EQ(rig.Read(), 0xC0);
  HeatTiming timing;
  EXPECT_FALSE(rig.track->MeasuredHeat(timing));
  EXPECT_EQ(rig.chip->eventReads, 0);
}

TEST(GpioTrack, AChipThatStopsAnsweringReadsAsNoPowerAndSaysWhy) {
  Rig rig;
  rig.Ready();
  EXPECT_EQ(rig.track->Trouble(), nullptr);
  rig.chip->readError = ENODEV;
  EXPECT_EQ(rig.Read(), 0xC0);
  ASSERT_NE(rig.track->Trouble(), nullptr);
  EXPECT_STREQ(rig.track->Trouble(), "GPIO chip gpiochip9 cannot be read: No such device");
  rig.chip->readError = 0;
  EXPECT_EQ(rig.Read(), 0x20);
  EXPECT_EQ(rig.track->Trouble(), nullptr);
  rig.chip->eventError = EIO;
  EXPECT_EQ(rig.Read(), 0x20);
  EXPECT_NE(rig.track->Trouble(), nullptr);
}

TEST(GpioTrack, EachStartErrorIsClearAndHoldsNothing) {
  const struct {
    int openError, edgeError, plainError, failingLine;
    unsigned lineCount;
    const char* holder;
    const char* says;
  } cases[] = {
      {ENOENT, 0, 0, 0, 54, "",
       "Cannot open the GPIO chip gpiochip0: No such file or directory (is its driver loaded?"},
      {EACCES, 0, 0, 0, 54, "",
       "Cannot open the GPIO chip gpiochip0: Permission denied (the user needs to be in the gpio group, or a udev "
       "rule"},
      {ENOTTY, 0, 0, 0, 54, "",
       "Cannot open the GPIO chip gpiochip0: Inappropriate ioctl for device (not a GPIO chip)"},
      {0, 0, 0, 0, 20, "", "The GPIO chip gpiochip9 has 20 lines: there is no line 27 for the Blue finish"},
      {0, EBUSY, 0, 2, 54, "lightshow",
       "Cannot request GPIO line 22 of gpiochip9 for the Gold finish: it is in use by 'lightshow'"},
      {0, EBUSY, 0, 0, 54, "", "line 17 of gpiochip9 for the starting gate: it is in use by another program"},
      {0, EACCES, 0, 1, 54, "",
       "line 27 of gpiochip9 for the Blue finish: Permission denied (the user needs to be in the gpio group"},
      {0, EINVAL, 0, 0, 54, "", "line 17 of gpiochip9 for the starting gate: Invalid argument"},
      {0, ENODEV, EBUSY, 1, 54, "other", "line 27 of gpiochip9 for the Blue finish: it is in use by 'other'"},
  };
  for (const auto& c : cases) {
    auto device = std::make_unique<FakeChip>();
    FakeChip& chip = *device;
    chip.openError = c.openError;
    chip.edgeRequestError = c.edgeError;
    chip.plainRequestError = c.plainError;
    chip.failingLine = c.failingLine;
    chip.lineCount = c.lineCount;
    chip.holder = c.holder;
    doubles::HandClock clock;
    GpioTrack track(std::move(device), clock);
    std::string error;
    EXPECT_FALSE(track.Start(GpioTrackChoice{}, error));
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_FALSE(chip.held);
    if (c.openError == 0) {
      EXPECT_EQ(chip.releases, 1) << c.says;
    }
  }
}

TEST(GpioTrack, ReleasesTheLinesWhenItEnds) {
  int released = 0;
  {
    Rig rig;
    rig.chip->released = &released;
    rig.Ready();
    EXPECT_TRUE(rig.chip->held);
  }
  EXPECT_EQ(released, 1);
}

// A chip whose lines another thread moves, with a descriptor that turns readable when
// an event waits, as the kernel's line event descriptors do.
class WaitableChip final : public GpioDevice {
 public:
  WaitableChip() {
    if (::pipe(pipe_) != 0) pipe_[0] = pipe_[1] = -1;
  }
  ~WaitableChip() override {
    ::close(pipe_[0]);
    ::close(pipe_[1]);
  }
  int Open(const std::string&) override { return 0; }
  std::string ChipName() override { return "gpiochip9"; }
  unsigned LineCount() override { return 54; }
  int Request(const GpioRequest&, int&) override { return 0; }
  std::string LineHolder(unsigned) override { return {}; }
  int ReadValues(std::array<bool, 3>& values) override {
    std::lock_guard<std::mutex> lock(mutex_);
    ++valueReads;
    values = active_;
    return 0;
  }
  int ReadEvents(std::vector<GpioEvent>& events) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const GpioEvent& e : queued_) events.push_back(e);
    if (!queued_.empty()) {
      char drained[16];
      [[maybe_unused]] const ssize_t n = ::read(pipe_[0], drained, sizeof drained);
    }
    queued_.clear();
    return 0;
  }
  int EventDescriptors(int* fds) override {
    fds[0] = pipe_[0];
    return 1;
  }
  void Release() override {}
  // The line changes now, as `clock` tells, and its event waits; answers its time.
  std::int64_t Edge(int line, Clock& clock, bool nowActive) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::int64_t ns = clock.MonotonicNs();
    active_[static_cast<std::size_t>(line)] = nowActive;
    queued_.push_back({line, ns});
    [[maybe_unused]] const ssize_t n = ::write(pipe_[1], "e", 1);
    return ns;
  }
  int Reads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return valueReads;
  }

 private:
  std::mutex mutex_;
  std::array<bool, 3> active_{true, false, false};  // READY
  std::vector<GpioEvent> queued_;
  int pipe_[2] = {-1, -1};
  int valueReads = 0;
};

// The ready wait sleeps on the lines' events: a gate that opens 80 ms into the wait is
// taken at its event's timestamp, after a handful of reads.
TEST(GpioTrack, TheReadyWaitSleepsUntilTheGateEventAndTakesItsTimestamp) {
  auto device = std::make_unique<WaitableChip>();
  WaitableChip& chip = *device;
  SystemClock clock;
  GpioTrack track(std::move(device), clock);
  std::string error;
  ASSERT_TRUE(track.Start(GpioTrackChoice{}, error)) << error;
  ASSERT_TRUE(track.HoldsFinishes());
  TestKit t;
  track.PrepareHeat();
  std::int16_t status = 1;
  std::int64_t edgeLo = clock.MonotonicNs();
  ReadSensors(track, status);
  ASSERT_EQ(status & sensor::Switches, sensor::Ready);
  std::int64_t openedAt = 0;
  std::thread gate([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    openedAt = chip.Edge(kGpioGate, clock, false);
  });
  GateStamp stamp;
  const GateWait wait = AwaitGate(track, t.kit, edgeLo, status, stamp);
  gate.join();
  ASSERT_EQ(wait, GateWait::Opened);
  EXPECT_EQ(stamp.ns, openedAt);
  EXPECT_EQ(stamp.boundNs, 0);
  // A spinning wait reads the lines a million times in 80 ms; this one woke up about
  // every 20 ms at most.
  EXPECT_LT(chip.Reads(), 20);
}

}  // namespace
}  // namespace slop::test
