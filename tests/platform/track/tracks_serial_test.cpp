// A finish-line timer on a serial line: its lines read as messages, and the track
// driven the way the heat loops drive it against an emulated timer on a
// pseudo-terminal pair.
#include "platform/track/tracks_serial.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/track/tracks.h"
#include "support/fakes.h"
#include "support/timeremulator.h"

namespace slop::test {
namespace {

using namespace std::string_literals;

constexpr std::uint8_t kReady = 0x20, kGate = 0x60;

// --- the lines ---

TEST(TimerLines, ReadsEveryMessageAndRefusesTheRest) {
  // `unreadable`: a lane's time is no number above 0 and below 100 seconds; that lane
  // reads as not finished (time 0) and the line counts as unreadable.
  const struct {
    const char* line;
    bool reads;
    TimerMessage::Kind kind;
    std::vector<int> lanes;
    bool unreadable = false;
  } cases[] = {
      {"B", true, TimerMessage::Start, {}},
      {"E", true, TimerMessage::End, {}},
      {"Gc", true, TimerMessage::GateClosed, {}},
      {" Go\t", true, TimerMessage::GateOpen, {}},
      {"3 2.8820", true, TimerMessage::Lanes, {3}},
      {"1 0.8984 2 1.2326", true, TimerMessage::Lanes, {1, 2}},
      {"2  1.2326   1 0.8984 4 1.5339 3 1.3283", true, TimerMessage::Lanes, {2, 1, 4, 3}},
      {"5 0.0000", true, TimerMessage::Lanes, {5}},
      {"1 99.9999", true, TimerMessage::Lanes, {1}},
      {"b", false, {}, {}},
      {"GO", false, {}, {}},
      {"B E", false, {}, {}},
      {"1", false, {}, {}},
      {"1 2.3 2", false, {}, {}},
      {"0 1.0", false, {}, {}},
      {"100 1.0", false, {}, {}},
      {"x 1.0", false, {}, {}},
      {"1 1.0 1 2.0", false, {}, {}},  // one lane twice
      {"A=0.851c B=0.497b", false, {}, {}},
      {"1 100.0000", true, TimerMessage::Lanes, {1}, true},
      {"1 123456.0", true, TimerMessage::Lanes, {1}, true},
      {"1 -1.0", true, TimerMessage::Lanes, {1}, true},
      {"1 .5", true, TimerMessage::Lanes, {1}, true},
      {"1 2.", true, TimerMessage::Lanes, {1}, true},
      {"1 1e3", true, TimerMessage::Lanes, {1}, true},
      {"1 2.3.4", true, TimerMessage::Lanes, {1}, true},
      {"1 1.0000000001", true, TimerMessage::Lanes, {1}, true},
      {"2 abc 1 1.5000", true, TimerMessage::Lanes, {2, 1}, true},
  };
  for (const auto& c : cases) {
    TimerMessage m;
    EXPECT_EQ(ParseTimerLine(c.line, m), c.reads) << c.line;
    if (!c.reads) continue;
    EXPECT_EQ(m.kind, c.kind) << c.line;
    EXPECT_EQ(m.unreadableTimes, c.unreadable) << c.line;
    std::vector<int> lanes;
    for (const auto& t : m.lanes) lanes.push_back(t.lane);
    EXPECT_EQ(lanes, c.lanes) << c.line;
    if (c.unreadable) {
      EXPECT_EQ(m.lanes.at(0).ns, 0) << c.line;  // the bad time comes first
    }
  }
  // The reader counts a line with an unreadable time and still hands its lanes over.
  TimerLineReader reader;
  std::vector<TimerMessage> out;
  const std::string lines = "1 0.0000\r\n1 100.0\r\n2 x\r\n";
  reader.Feed(lines.data(), lines.size(), out);
  EXPECT_EQ(out.size(), 3u);
  EXPECT_EQ(reader.unparsed, 2);
}

TEST(TimerLines, TimesAreExactWithHalfTheLastDigitAsTheirBound) {
  const struct {
    const char* text;
    std::int64_t ns, bound;
  } cases[] = {
      {"2.3456", 2'345'600'000, 50'000},   {"2.8820", 2'882'000'000, 50'000}, {"0.0000", 0, 50'000},
      {"12.345", 12'345'000'000, 500'000}, {"3", 3'000'000'000, 500'000'000}, {"1.23456", 1'234'560'000, 5'000},
      {"0.123456789", 123'456'789, 0},
  };
  for (const auto& c : cases) {
    std::int64_t ns = -1, bound = -1;
    ASSERT_TRUE(ParseTimerTime(c.text, ns, bound)) << c.text;
    EXPECT_EQ(ns, c.ns) << c.text;
    EXPECT_EQ(bound, c.bound) << c.text;
  }
}

TEST(TimerLineReader, CutsLinesAtAnyEndAndCountsWhatItCannotRead) {
  TimerLineReader reader;
  std::vector<TimerMessage> out;
  const std::string stream =
      "B\r"
      "1 2.3456\n"
      "2 2.40"  // split across two reads
      "00\r\n"
      "\r\n\n"  // empty lines are nothing
      "E\n"
      "\x00\xff\x7f!!\r\n"  // noise then junk: one unreadable line
      "\xff\xfe\x00Gc\r\n"  // noise before a message: the message still counts
      "G\x00o\r\n"s         // noise inside a message: unreadable
      + std::string(500, 'x') +
      "Go\r\n"s  // overlong: one unreadable line
      "Go"s;     // not ended yet
  const std::size_t split = stream.find("00\r\n");
  reader.Feed(stream.data(), split, out);
  reader.Feed(stream.data() + split, stream.size() - split, out);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[0].kind, TimerMessage::Start);
  EXPECT_EQ(out[1].lanes.at(0).ns, 2'345'600'000);
  EXPECT_EQ(out[2].lanes.at(0).lane, 2);
  EXPECT_EQ(out[2].lanes.at(0).ns, 2'400'000'000);
  EXPECT_EQ(out[3].kind, TimerMessage::End);
  EXPECT_EQ(out[4].kind, TimerMessage::GateClosed);
  EXPECT_EQ(reader.unparsed, 3);
  reader.Feed("\n", 1, out);
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[5].kind, TimerMessage::GateOpen);
  reader.Feed("Gc", 2, out);
  reader.Clear();  // a line begun before a reset is forgotten
  reader.Feed("\n", 1, out);
  EXPECT_EQ(out.size(), 6u);
}

TEST(TimerSettings, ReadsFormatAndOptions) {
  TimerSettings s;
  std::string error;
  ASSERT_TRUE(ParseTimerSettings("line,baud=19200,reverse,nogate", s, error)) << error;
  EXPECT_EQ(s.format, TimerSettings::Line);
  EXPECT_EQ(s.baud, 19200);
  EXPECT_TRUE(s.reverse);
  EXPECT_TRUE(s.nogate);
  ASSERT_TRUE(ParseTimerSettings("basic", s, error));
  EXPECT_EQ(s.format, TimerSettings::Basic);
  EXPECT_EQ(s.baud, 9600);
  EXPECT_FALSE(s.reverse || s.nogate);
  ASSERT_TRUE(ParseTimerSettings("nogate", s, error));  // the format may be left out
  EXPECT_TRUE(s.nogate);
  for (const char* bad :
       {"", "fast", "basic,line", "basic,baud=9601", "basic,baud=", "basic,,reverse", "basic,baud=9600x"}) {
    error.clear();
    EXPECT_FALSE(ParseTimerSettings(bad, s, error)) << bad;
    EXPECT_NE(error.find("--timer"), std::string::npos) << bad;
  }
}

TEST(SerialDevicesPresent, ListsAdaptersAndOnlyBuiltInPortsWithAUart) {
  TempDir dir;
  ::mkdir((dir / "dev").c_str(), 0755);
  ::mkdir((dir / "dev/serial").c_str(), 0755);
  ::mkdir((dir / "dev/serial/by-id").c_str(), 0755);
  for (const char* name :
       {"ttyUSB0", "ttyACM1", "ttyS0", "ttyS1", "tty1", "ttyUSB", "null", "serial/by-id/usb-Timer-if00"})
    WriteFile(dir / ("dev/" + std::string(name)), "");
  ::mkdir((dir / "sys").c_str(), 0755);
  ::mkdir((dir / "sys/ttyS0").c_str(), 0755);
  ::mkdir((dir / "sys/ttyS1").c_str(), 0755);
  WriteFile(dir / "sys/ttyS0/type", "4\n");
  WriteFile(dir / "sys/ttyS1/type", "0\n");
  const std::vector<std::string> want = {dir / "dev/serial/by-id/usb-Timer-if00", dir / "dev/ttyACM1",
                                         dir / "dev/ttyS0", dir / "dev/ttyUSB0"};
  EXPECT_EQ(SerialDevicesPresent(dir / "dev", dir / "sys"), want);
}

// --- the track against the emulated timer ---

// One heat run the way the wait loops and the counting loop run it.
struct HeatSeen {
  int outcome = 0;  // 1 Blue, 2 Gold, 3 tie; 0: no finish within the time allowed
  bool measured = false;
  HeatTiming timing;
  std::vector<std::uint8_t> statuses;  // each change of the status byte
};

HeatSeen RunHeat(SerialTrack& track, int allowMs = 3000, bool prepare = true) {
  HeatSeen seen;
  if (prepare) track.PrepareHeat();
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(allowMs);
  auto read = [&] {
    const std::uint8_t s = track.ReadStatus();
    if (seen.statuses.empty() || seen.statuses.back() != s) seen.statuses.push_back(s);
    return s;
  };
  auto late = [&] { return std::chrono::steady_clock::now() > until; };
  for (;;) {
    while ((read() & 0xE0) != kReady)
      if (late()) return seen;
    std::uint8_t s;
    while (((s = read()) & 0xE0) == kReady)
      if (late()) return seen;
    if ((s & 0xE0) == kGate) break;
  }
  int f;
  while ((f = read() & 0xA0) == 0x20)
    if (late()) return seen;
  seen.outcome = f == 0xA0 ? 1 : f == 0x00 ? 2 : 3;
  seen.measured = track.MeasuredHeat(seen.timing);
  return seen;
}

struct Started {
  SystemClock clock;
  std::unique_ptr<SerialTrack> track;
  std::string error;
  Started(TimerEmulator& timer, const std::string& settings = "basic") {
    TimerSettings s;
    EXPECT_TRUE(ParseTimerSettings(settings, s, error)) << error;
    track = std::make_unique<SerialTrack>(s, clock);
    EXPECT_TRUE(track->Start(timer.Path(), error)) << error;
  }
};

TEST(SerialTrack, WholeHeatsInBothFormsAndWithReversedLanes) {
  const struct {
    TimerEmulator::Form form;
    const char* settings;
    std::vector<std::string> times;  // lane 1, lane 2, lane 3
    int outcome;
    std::int64_t ns, bound;
  } cases[] = {
      {TimerEmulator::Basic, "basic", {"2.3456", "2.5000", "2.1000"}, 1, 2'345'600'000, 50'000},
      {TimerEmulator::Basic, "basic", {"3.1000", "2.9999", "0.0000"}, 2, 2'999'900'000, 50'000},
      {TimerEmulator::Basic, "basic", {"2.7182", "2.7182", "2.0000"}, 3, 2'718'200'000, 50'000},
      {TimerEmulator::Basic, "basic", {"0.0000", "3.0005"}, 2, 3'000'500'000, 50'000},
      {TimerEmulator::Basic, "basic,reverse", {"2.3456", "2.5000"}, 2, 2'345'600'000, 50'000},
      {TimerEmulator::Line, "line", {"2.3456", "2.5000", "2.1000"}, 1, 2'345'600'000, 50'000},
      {TimerEmulator::Line, "line", {"3.100", "2.999"}, 2, 2'999'000'000, 500'000},
      {TimerEmulator::Line, "line", {"2.7182", "2.7182"}, 3, 2'718'200'000, 50'000},
      {TimerEmulator::Line, "line", {"1.5000", "0.0000"}, 1, 1'500'000'000, 50'000},
      {TimerEmulator::Line, "line,reverse", {"1.5000", "0.0000"}, 2, 1'500'000'000, 50'000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings + std::string(" ") + c.times[0] + " " + c.times[1]);
    TimerEmulator timer(c.form);
    Started s(timer, c.settings);
    ASSERT_TRUE(s.track);
    for (int heat = 0; heat < 2; ++heat) {
      timer.Queue({c.times});
      const int resets = timer.Count('R');
      const HeatSeen seen = RunHeat(*s.track);
      EXPECT_EQ(timer.Count('R'), resets + 1);  // a reset before each heat
      EXPECT_EQ(seen.outcome, c.outcome);
      ASSERT_TRUE(seen.measured);
      EXPECT_EQ(seen.timing.ns, c.ns);
      EXPECT_EQ(seen.timing.boundNs, c.bound);
      // Ready from the first read (the reset waited for the gate's answer), the gate,
      // the finish.
      ASSERT_EQ(seen.statuses.size(), 3u);
      EXPECT_EQ(seen.statuses[0], kReady);
      EXPECT_EQ(seen.statuses[1], kGate);
    }
    EXPECT_GE(timer.Count('C'), 2);  // the gate was asked for
    EXPECT_EQ(s.track->UnparsedLines(), 0);
  }
}

TEST(SerialTrack, NeitherLaneFinishingIsAStuckHeatAndStoppingItForcesTheEnd) {
  for (auto form : {TimerEmulator::Basic, TimerEmulator::Line}) {
    TimerEmulator timer(form);
    Started s(timer, form == TimerEmulator::Basic ? "basic" : "line");
    ASSERT_TRUE(s.track);
    // The timer's own time-out: both lanes report no time. The heat keeps running.
    timer.Queue({{"0.0000", "0.0000", "2.0000"}});
    HeatSeen seen = RunHeat(*s.track, 400);
    EXPECT_EQ(seen.outcome, 0);
    EXPECT_EQ(seen.statuses.back(), kGate);
    s.track->StopHeat();
    EXPECT_TRUE(timer.WaitFor('F', 1));
    HeatTiming t;
    EXPECT_FALSE(s.track->MeasuredHeat(t));

    // Cars that never reach the finish: Esc forces the end, the forced zeros end nothing.
    timer.Queue({{"2.0", "2.1"}, 30, -1});
    seen = RunHeat(*s.track, 400);
    EXPECT_EQ(seen.outcome, 0);
    s.track->StopHeat();
    EXPECT_TRUE(timer.WaitFor('F', 2));
    for (int i = 0; i < 50; ++i) {
      EXPECT_NE(s.track->ReadStatus() & 0xA0, 0xA0);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The heat run again goes as any other.
    timer.Queue({{"2.2000", "2.1000"}});
    seen = RunHeat(*s.track);
    EXPECT_EQ(seen.outcome, 2);
    EXPECT_EQ(seen.timing.ns, 2'100'000'000);
  }
}

TEST(SerialTrack, AnOpenGateOrAMissingStartStillGivesAProperHeat) {
  TimerEmulator timer;
  Started s(timer);
  ASSERT_TRUE(s.track);
  // The gate is still open when the wait begins: not ready until it is closed (and
  // seen closed: the gate is asked for four times a second).
  timer.Queue({{"2.5000", "2.4000"}, 400, 30, 150});
  HeatSeen seen = RunHeat(*s.track);
  EXPECT_EQ(seen.outcome, 2);
  EXPECT_NE(std::find(seen.statuses.begin(), seen.statuses.end(), kGate), seen.statuses.end());
  EXPECT_LT(std::find(seen.statuses.begin(), seen.statuses.end(), kGate),
            std::find(seen.statuses.begin(), seen.statuses.end(), kReady));
  // No "B": the gate's answer turning open is the start (the gate is asked four times
  // a second); the loops still see ready, gate, finish.
  timer.Queue({{"2.5000", "2.4000"}, 30, 600, 0, false});
  seen = RunHeat(*s.track);
  EXPECT_EQ(seen.outcome, 2);
  EXPECT_EQ(seen.timing.ns, 2'400'000'000);
  EXPECT_EQ(s.track->IgnoredResults(), 0);
}

TEST(SerialTrack, ResultsWithTheGateClosedAndNoStartAreIgnoredAndCounted) {
  // A timer reports a run of its own while it says its gate is closed: that is no heat,
  // and the real one that follows is timed as usual.
  for (auto form : {TimerEmulator::Basic, TimerEmulator::Line}) {
    SCOPED_TRACE(form == TimerEmulator::Basic ? "basic" : "line");
    TimerEmulator timer(form);
    Started s(timer, form == TimerEmulator::Basic ? "basic" : "line");
    ASSERT_TRUE(s.track);
    TimerEmulator::Heat heat{{"2.5000", "2.2000"}, 300, 30};
    heat.stray = form == TimerEmulator::Basic ? "1 1.1000\r\nE\r\n" : "1 1.1000 2 1.3000\r\n";
    heat.strayAfterMs = 150;
    timer.Queue(heat);
    const HeatSeen seen = RunHeat(*s.track);
    EXPECT_EQ(seen.outcome, 2);
    EXPECT_EQ(seen.timing.ns, 2'200'000'000);
    EXPECT_EQ(s.track->IgnoredResults(), 1);
    EXPECT_EQ(s.track->UnparsedLines(), 0);
  }
}

TEST(SerialTrack, ATimeThatIsNoNumberAboveZeroAndBelowALimitIsNoFinish) {
  const struct {
    const char* blue;
    std::int64_t unreadable;
  } cases[] = {{"0.0000", 0}, {"100.0000", 1}, {"250.5", 1}, {"2.x", 1}, {"-1.0", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.blue);
    TimerEmulator timer;
    Started s(timer);
    ASSERT_TRUE(s.track);
    timer.Queue({{c.blue, "2.2000"}});
    const HeatSeen seen = RunHeat(*s.track);
    EXPECT_EQ(seen.outcome, 2);
    EXPECT_EQ(seen.timing.ns, 2'200'000'000);
    EXPECT_EQ(s.track->UnparsedLines(), c.unreadable);
  }
}

TEST(SerialTrack, NoiseAndOverlongLinesBetweenMessagesAreCountedAndIgnored) {
  TimerEmulator timer;
  Started s(timer);
  ASSERT_TRUE(s.track);
  timer.Queue({{"2.5000", "2.4000"}, 120, 30});
  s.track->PrepareHeat();
  for (int i = 0; i < 20; ++i) {
    s.track->ReadStatus();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  timer.Send(std::string("\x00\xff\x13junk\r\n", 9) + std::string(3000, '7') + "\r\n1 9.9 2\r\n");
  const HeatSeen seen = RunHeat(*s.track, 3000, false);
  EXPECT_EQ(seen.outcome, 2);
  EXPECT_EQ(seen.timing.ns, 2'400'000'000);
  EXPECT_EQ(s.track->UnparsedLines(), 3);
}

TEST(SerialTrack, ATimerThatGoesSilentIsReportedAndTakenBackWhenItAnswers) {
  TimerEmulator timer;
  Started s(timer);
  ASSERT_TRUE(s.track);
  timer.Queue({{"2.0000", "2.1000"}});
  ASSERT_EQ(RunHeat(*s.track).outcome, 1);

  timer.Silence(true);
  s.track->PrepareHeat();
  EXPECT_EQ(s.track->Trouble(), nullptr);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (!s.track->Trouble() && std::chrono::steady_clock::now() < until) s.track->ReadStatus();
  ASSERT_NE(s.track->Trouble(), nullptr);
  EXPECT_STREQ(s.track->Trouble(), "Timer not answering - check the serial cable.");
  EXPECT_EQ(s.track->ReadStatus() & 0xE0, 0xC0);  // not ready

  const int resets = timer.Count('R');
  timer.Queue({{"2.3000", "2.2000"}});
  timer.Silence(false);
  const HeatSeen seen = RunHeat(*s.track, 3000, false);
  EXPECT_EQ(s.track->Trouble(), nullptr);
  EXPECT_EQ(seen.outcome, 2);
  EXPECT_GT(timer.Count('R'), resets);  // reset again once it answered
}

TEST(SerialTrack, ADeviceThatGoesAwayIsReopenedWhenItComesBack) {
  TimerEmulator timer;
  Started s(timer);
  ASSERT_TRUE(s.track);
  s.track->PrepareHeat();
  timer.Unplug();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (!s.track->Trouble() && std::chrono::steady_clock::now() < until) s.track->ReadStatus();
  EXPECT_STREQ(s.track->Trouble(), "Timer not answering - check the serial cable.");
  timer.Plug();
  timer.Queue({{"2.0000", "2.1000"}});
  const HeatSeen seen = RunHeat(*s.track, 4000, false);
  EXPECT_EQ(seen.outcome, 1);
  EXPECT_EQ(s.track->Trouble(), nullptr);
}

TEST(SerialTrack, ATimerThatRestartsWhenThePortOpensIsWaitedFor) {
  TimerEmulator timer;
  timer.Boot(2000);
  const auto from = std::chrono::steady_clock::now();
  Started s(timer);
  ASSERT_TRUE(s.track);
  EXPECT_GE(std::chrono::steady_clock::now() - from, std::chrono::milliseconds(1900));
  timer.Queue({{"2.0000", "2.1000"}});
  EXPECT_EQ(RunHeat(*s.track).outcome, 1);
}

TEST(SerialTrack, ATimerThatNeverAnswersIsRefusedUnlessItCannotBeAsked) {
  TimerEmulator timer;
  timer.Silence(true);
  SystemClock clock;
  SerialTrack track({}, clock);
  std::string error;
  const auto from = std::chrono::steady_clock::now();
  std::thread noise([&timer] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    timer.Send("\xfe~\x80?\r\n~~\xe0\r\n");  // what a wrong baud rate makes of its words
  });
  EXPECT_FALSE(track.Start(timer.Path(), error));
  noise.join();
  EXPECT_GE(std::chrono::steady_clock::now() - from, std::chrono::milliseconds(4900));
  EXPECT_NE(error.find("did not answer the gate question within 5 seconds"), std::string::npos) << error;
  EXPECT_NE(error.find("2 lines from it could not be read"), std::string::npos) << error;
  EXPECT_NE(error.find("nogate"), std::string::npos) << error;
  EXPECT_NE(error.find("erial devices"), std::string::npos) << error;
  // Refused, it let go of the device.
  const int fd = ::open(timer.Terminal().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);

  // A timer that cannot be asked: ready as soon as it was reset.
  TimerEmulator quiet(TimerEmulator::Line);
  Started s(quiet, "line,nogate");
  ASSERT_TRUE(s.track);
  quiet.Queue({{"1.0000", "1.2000"}, 30, 30, 0, false});
  const HeatSeen seen = RunHeat(*s.track);
  EXPECT_EQ(seen.outcome, 1);
  EXPECT_EQ(quiet.Count('C'), 0);
}

TEST(SerialTrack, AMissingBusyOrWrongDeviceIsAClearErrorAndTheDeviceIsHeldOnlyWhileOpen) {
  TempDir dir;
  doubles::HandClock fake;
  std::string error, notice;
  EXPECT_FALSE(MakeTrack("serial:" + dir / "by-path/pci-0000:00:14.0-usb-0:1:1.0-port0", fake, 1, error));
  EXPECT_NE(error.find("Cannot open the timer's serial device " + dir / "by-path/pci-0000:00:14.0-usb-0:1:1.0-port0" +
                       ": No such file or directory"),
            std::string::npos)
      << error;
  EXPECT_NE(error.find("erial devices"), std::string::npos) << error;
  EXPECT_FALSE(MakeTrack("serial:/dev/null", fake, 1, error, notice, "nogate"));
  EXPECT_NE(error.find("/dev/null is not a serial device"), std::string::npos) << error;
  EXPECT_FALSE(MakeTrack("serial:", fake, 1, error));
  EXPECT_NE(error.find("needs the timer's device"), std::string::npos) << error;

  TimerEmulator timer;
  {
    // Another program holds it.
    const int other = ::open(timer.Terminal().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(MakeTrack("serial:" + timer.Path(), fake, 1, error));
    EXPECT_NE(error.find("is in use by another program"), std::string::npos) << error;
    ::close(other);
  }
  termios before{};
  {
    const int fd = ::open(timer.Terminal().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ::tcgetattr(fd, &before);
    ::close(fd);
  }
  {
    SystemClock clock;
    auto track = MakeTrack("serial:" + timer.Path(), clock, 1, error, notice, "basic,baud=19200");
    ASSERT_TRUE(track) << error;
    EXPECT_EQ(notice, "Timer on " + timer.Path() + " (basic, 19200 baud)");
    EXPECT_FALSE(track->Simulated());
    const int fd = ::open(timer.Terminal().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);  // held while the track lives
    termios t{};
    ::tcgetattr(fd, &t);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B19200));
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB | CRTSCTS));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
    ::close(fd);
    // The terminal's exclusive mode keeps ordinary users out even where the file's
    // permissions would let them in (root passes it, hence the lock as well).
    // The child only makes system calls: the emulator's thread may hold its lock (or
    // the allocator's) at the fork, and the child would wait for it for ever.
    const std::string terminal = timer.Terminal();
    ::chmod(terminal.c_str(), 0666);
    const pid_t child = ::fork();
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(100);
      const int other = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
      ::_exit(other >= 0 ? 0 : errno == EBUSY ? 1 : 2);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (::geteuid() == 0) {
      EXPECT_EQ(WEXITSTATUS(status), 1) << "an ordinary user opened the held device";
    }
  }
  // Let go on the way out, with the line's settings as they were.
  const int fd = ::open(timer.Terminal().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  termios after{};
  ::tcgetattr(fd, &after);
  EXPECT_EQ(::cfgetospeed(&after), ::cfgetospeed(&before));
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  ::close(fd);
}

}  // namespace
}  // namespace slop::test
