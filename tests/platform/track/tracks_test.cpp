// The track backends: the script format and its virtual track, the self-running
// track, and the parallel port above its device calls.
#include "platform/track/tracks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "doubles/scriptwatch.h"
#include "support/fakes.h"

namespace slop::test {
namespace {

TEST(TrackScript, ReadsEveryKindOfLineWithCommentsAndBlanks) {
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_TRUE(
      ParseTrackScript("# a demo\n\nB 2.345\r\n  G 3   # Gold by a nose\nT 0.5\nstatus 0xa0 12\n"
                       "quantum 0.25\nclock 23:59:58.50\n",
                       steps, error))
      << error;
  ASSERT_EQ(steps.size(), 6u);
  EXPECT_EQ(steps[0].kind, ScriptStep::Heat);
  EXPECT_EQ(steps[0].lane, 'B');
  EXPECT_EQ(steps[0].ns, 2'345'000'000);
  EXPECT_EQ(steps[1].lane, 'G');
  EXPECT_EQ(steps[1].ns, 3'000'000'000);
  EXPECT_EQ(steps[2].lane, 'T');
  EXPECT_EQ(steps[3].kind, ScriptStep::Status);
  EXPECT_EQ(steps[3].status, 0xA0);
  EXPECT_EQ(steps[3].reads, 12);
  EXPECT_EQ(steps[4].kind, ScriptStep::Quantum);
  EXPECT_EQ(steps[4].ns, 250'000);
  EXPECT_EQ(steps[5].kind, ScriptStep::SetClock);
  EXPECT_DOUBLE_EQ(steps[5].seconds, 86398.5);
}

TEST(TrackScript, AMalformedLineIsRefusedWithItsNumber) {
  const struct {
    const char* line;
    const char* says;
  } cases[] = {
      {"B", "lane"},
      {"B 2.0 3", "lane"},
      {"B fast", "'fast'"},
      {"B 0", "above 0"},
      {"G -1", "above 0"},
      {"T 1.0000000001", "'1.0000000001'"},
      {"X 1.0", "unknown line 'X'"},
      {"b 1.0", "unknown line 'b'"},
      {"status 0x20", "status needs"},
      {"status 32 4", "'32'"},
      {"status 0x120 4", "'0x120'"},
      {"status 0xZZ 4", "'0xZZ'"},
      {"status 0x20 0", "above 0"},
      {"status 0x20 many", "'many'"},
      {"quantum 0", "above 0"},
      {"quantum", "quantum needs"},
      {"clock 24:00:00.00", "HH:MM:SS"},
      {"clock 12:60:00", "HH:MM:SS"},
      {"clock 12:00", "HH:MM:SS"},
      {"clock 12:00:00.5", "HH:MM:SS"},
  };
  for (const auto& c : cases) {
    std::vector<ScriptStep> steps;
    std::string error;
    EXPECT_FALSE(ParseTrackScript(std::string("B 1.0\n# fine\n") + c.line + "\nG 1.0\n", steps, error)) << c.line;
    EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << c.line << " -> " << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.line << " -> " << error;
  }
}

TEST(ScriptTrack, PlaysHeatsAndHeldStatesOnItsVirtualClock) {
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_TRUE(ParseTrackScript("status 0x00 2\nquantum 10\nG 0.025\nclock 08:00:00.00\n", steps, error));
  ScriptTrack track(std::move(steps), 3600.0);
  EXPECT_TRUE(track.Simulated());
  Clock& clock = track.HeatClock();
  EXPECT_DOUBLE_EQ(clock.SecondsSinceMidnight(), 3600.0);  // starts at the given time of day

  EXPECT_EQ(track.ReadStatus(), 0x00);
  EXPECT_EQ(track.ReadStatus(), 0x00);
  EXPECT_EQ(clock.MonotonicNs(), 2'000'000);  // 1 ms a read until the quantum changes
  EXPECT_EQ(track.ReadStatus(), 0x20);        // ready
  EXPECT_EQ(track.ReadStatus(), 0x60);        // the gate opens
  const std::int64_t gate = clock.MonotonicNs();
  EXPECT_EQ(track.ReadStatus(), 0x60);
  EXPECT_EQ(track.ReadStatus(), 0x60);
  EXPECT_EQ(track.ReadStatus(), 0x40);  // Gold tripped at the first read past 25 ms
  EXPECT_EQ(clock.MonotonicNs() - gate, 30'000'000);
  EXPECT_FALSE(track.UsedUp());

  int idle = 0;
  doubles::ScriptWatch watch(track);
  watch.onIdle = [&] { ++idle; };
  EXPECT_EQ(watch.ReadStatus(), 0x20);  // used up: ready with the gate closed
  EXPECT_EQ(idle, 1);
  EXPECT_TRUE(track.UsedUp());
  EXPECT_NEAR(clock.SecondsSinceMidnight(), 8 * 3600.0 + 0.010, 1e-9);
}

TEST(ScriptTrack, TheTimeOfDayWrapsAtMidnight) {
  std::vector<ScriptStep> steps;
  std::string error;
  ASSERT_TRUE(ParseTrackScript("clock 23:59:59.99\nstatus 0x20 20\n", steps, error));
  ScriptTrack track(std::move(steps), 0);
  track.ReadStatus();
  EXPECT_NEAR(track.HeatClock().SecondsSinceMidnight(), 86399.991, 1e-6);
  for (int i = 0; i < 11; ++i) track.ReadStatus();
  EXPECT_NEAR(track.HeatClock().SecondsSinceMidnight(), 0.002, 1e-6);
}

TEST(MakeTrack, PicksTheBackendOrSaysWhyNot) {
  doubles::HandClock clock;
  TempDir dir;
  WriteFile(dir / "good.trk", "B 1.0\n");
  WriteFile(dir / "bad.trk", "B 1.0\n\nG soon\n");
  std::string error;

  auto sim = MakeTrack("sim", clock, 7, error);
  ASSERT_TRUE(sim);
  EXPECT_TRUE(sim->Simulated());
  EXPECT_EQ(&sim->HeatClock(), &clock);

  auto script = MakeTrack("script:" + dir / "good.trk", clock, 7, error);
  ASSERT_TRUE(script) << error;
  EXPECT_TRUE(script->Simulated());
  EXPECT_NE(&script->HeatClock(), &clock);  // its own virtual clock
  EXPECT_NEAR(script->HeatClock().SecondsSinceMidnight(), clock.SecondsSinceMidnight(), 1e-9);

  const struct {
    std::string choice, says;
  } failures[] = {
      {"script:" + dir / "bad.trk", "line 3"},
      {"script:" + dir / "none.trk", "none.trk"},
      {"script:", "file name"},
      {"script:" + dir.path(), "is not a file or a pipe"},
      {"script:/dev/null", "is not a file or a pipe"},
      {"parport:" + dir / "noport", "noport"},
      {"printer", "unknown track 'printer'"},
      {"gpio:c:1,2", "three line offsets"},
#ifdef SLOPSTER_HAVE_GPIO
      {"gpio:" + dir / "nochip", "Cannot open the GPIO chip " + dir / "nochip"},
#else
      {"gpio", "GPIO support is not built in"},
#endif
  };
  for (const auto& f : failures) {
    error.clear();
    EXPECT_FALSE(MakeTrack(f.choice, clock, 7, error)) << f.choice;
    EXPECT_NE(error.find(f.says), std::string::npos) << f.choice << " -> " << error;
  }
}

// The self-running track read the way the heat loops read it, on a clock that moves
// one millisecond a read.
TEST(SimTrack, RunsRealisticHeatsWithVariedWinnersAndTies) {
  doubles::HandClock clock;
  SimTrack track(clock, 42);
  std::map<int, int> outcomes;
  std::int64_t shortest = INT64_MAX, longest = 0;
  bool sawNotReady = false;
  for (int heat = 0; heat < 150; ++heat) {
    // Wait for ready, then for the gate.
    int v;
    do {
      clock.now += 1'000'000;
      v = track.ReadStatus() & 0xE0;
      if (v != 0x20) sawNotReady = true;
    } while (v != 0x20);
    do {
      clock.now += 1'000'000;
      v = track.ReadStatus() & 0xE0;
    } while (v == 0x20);
    ASSERT_EQ(v, 0x60) << "heat " << heat;
    const std::int64_t gate = clock.now;
    int f;
    do {
      clock.now += 1'000'000;
      f = track.ReadStatus() & 0xA0;
    } while (f == 0x20);
    ++outcomes[f];
    shortest = std::min(shortest, clock.now - gate);
    longest = std::max(longest, clock.now - gate);
  }
  EXPECT_TRUE(sawNotReady);  // after a heat the gate has to be closed again
  EXPECT_GE(shortest, SimTrack::kMinHeatNs);
  EXPECT_LE(longest, SimTrack::kMaxHeatNs + 1'000'000);
  EXPECT_GT(outcomes[0xA0], 30);  // Blue
  EXPECT_GT(outcomes[0x00], 30);  // Gold
  EXPECT_GT(outcomes[0x80], 0);   // ties
  EXPECT_LT(outcomes[0x80], 30);
}

class FakePort final : public PortDevice {
 public:
  int Open(const std::string& path) override {
    opened = path;
    return openError;
  }
  int Claim() override {
    ++claims;
    return claimError;
  }
  int ReadRawStatus(std::uint8_t& value) override {
    value = raw;
    return readError;
  }
  void Release() override { ++*releases; }
  std::string opened;
  int openError = 0, claimError = 0, readError = 0, claims = 0;
  int* releases = nullptr;
  std::uint8_t raw = 0;
};

TEST(ParportTrack, InvertsTheAcknowledgeAndErrorLinesOfTheRawRegister) {
  const struct {
    std::uint8_t raw, firmware;
  } cases[] = {
      {0x00, 0x48}, {0x48, 0x00}, {0xFF, 0xB0},
      {0x07, 0x48}, {0x60, 0x28},  // raw: nACK high, PE high -> gate closed, Gold clear: ready
      {0x20, 0x68},                // nACK low: the gate is open
      {0xA0, 0xE8},                // BUSY reads the same: the Blue sensor tripped
  };
  for (const auto& c : cases) EXPECT_EQ(FirmwareStatus(c.raw), c.firmware) << std::hex << int(c.raw);
}

TEST(ParportTrack, ClaimsReadsAndReleasesThePort) {
  int releases = 0;
  auto port = std::make_unique<FakePort>();
  FakePort& p = *port;
  p.releases = &releases;
  doubles::HandClock clock;
  {
    ParportTrack track(std::move(port), clock);
    std::string error;
    ASSERT_TRUE(track.Start("/dev/parport1", error)) << error;
    EXPECT_EQ(p.opened, "/dev/parport1");
    EXPECT_EQ(p.claims, 1);
    EXPECT_FALSE(track.Simulated());
    EXPECT_EQ(&track.HeatClock(), &clock);
    p.raw = 0x67;  // gate closed, finishes clear, reserved bits set
    EXPECT_EQ(track.ReadStatus() & 0xE0, 0x20);
    p.raw = 0x27;
    EXPECT_EQ(track.ReadStatus() & 0xE0, 0x60);
    p.readError = EIO;  // the interface is gone: reads as no power
    EXPECT_EQ(track.ReadStatus() & 0xE0, 0xC0);
    EXPECT_EQ(releases, 0);
  }
  EXPECT_EQ(releases, 1);
}

TEST(ParportTrack, AMissingOrBusyPortIsAClearError) {
  const struct {
    int openError, claimError;
    const char* says;
  } cases[] = {
      {ENOENT, 0, "Cannot open the track port /dev/parport0: No such file or directory"},
      {EACCES, 0,
       "Cannot open the track port /dev/parport0: Permission denied (the user needs to be in the lp group, or a udev"
       " rule must give access to the port: see the manual page)"},
      {0, EBUSY, "Cannot claim the track port /dev/parport0: Device or resource busy (another program is using it)"},
  };
  for (const auto& c : cases) {
    int releases = 0;
    auto port = std::make_unique<FakePort>();
    port->openError = c.openError;
    port->claimError = c.claimError;
    port->releases = &releases;
    doubles::HandClock clock;
    std::string error;
    {
      ParportTrack track(std::move(port), clock);
      EXPECT_FALSE(track.Start("/dev/parport0", error));
    }
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_LE(releases, 1);
  }
}

}  // namespace
}  // namespace slop::test
