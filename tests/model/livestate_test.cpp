// The live state file: its text form both ways, what a reader refuses, and a writer
// that no longer runs. (What the race publishes in it: tests/race/livereport_test.cpp.)
#include "model/livestate.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/fakes.h"

namespace slop {
namespace {

LiveResult Result(char lane) {
  LiveResult r;
  r.group = 2;
  r.heat = 17;
  r.label = "WOLF____.#17";
  r.lane = lane;
  if (lane != 'T') {
    r.winner = "MARY ANN";
    r.loser = "JOS\xC3\xA9";
  }
  r.time = "2.305";
  r.speed = "295.8";
  return r;
}

LiveState State(LiveShows shows) {
  LiveState s;
  s.writer = {4242, 987654321};
  s.shows = shows;
  if (shows != LiveShows::Ended) {
    s.group = 2;
    s.groupName = "WOLF PACK";
  }
  if (shows == LiveShows::Gate || shows == LiveShows::Record || shows == LiveShows::Result || shows == LiveShows::Tie) {
    s.heat = 17;
    s.label = "WOLF_PAC.#17";
  }
  if (shows == LiveShows::Gate || shows == LiveShows::Result || shows == LiveShows::Tie) {
    s.blue = "MARY ANN";
    s.gold = "JOS\xC3\xA9";
  }
  if (shows == LiveShows::Record) {
    s.first = "MARY ANN";
    s.second = "JOS\xC3\xA9";
  }
  if (shows == LiveShows::Place) {
    s.place = 2;
    s.placed = "MARY ANN";
  }
  return s;
}

TEST(LiveStateForm, EveryScreenComesBackAsItWasWritten) {
  std::vector<LiveState> cases;
  for (LiveShows shows :
       {LiveShows::Gate, LiveShows::Record, LiveShows::Result, LiveShows::Tie, LiveShows::Place, LiveShows::Ended})
    cases.push_back(State(shows));
  cases[0].rerun = true;
  cases[2].last = Result('G');
  cases[2].prior = FileIdentity{2049, 131077};
  cases[2].note = "Unusual time: check the track, Esc to re-run";
  cases[3].last = Result('T');
  cases[4].last = Result('B');
  cases[4].announced = {{1, 3}, {2, 3}, {2, 2}};
  cases[5].announced = {{2, 1}};
  for (const LiveState& s : cases) {
    const std::string text = FormatLiveState(s);
    const auto back = ParseLiveState(text);
    ASSERT_TRUE(back.has_value()) << text;
    EXPECT_EQ(*back, s) << text;
  }
  // The form as the manual page gives it.
  EXPECT_EQ(FormatLiveState(cases[0]),
            "slopster-now 1\nwriter 4242 987654321\nshows gate\ngroup 2 WOLF PACK\nheat 17 WOLF_PAC.#17\n"
            "blue MARY ANN\ngold JOS\xC3\xA9\nrerun\nend\n");
}

TEST(LiveStateForm, AFileNotWhollyOursIsIgnored) {
  const std::string good = FormatLiveState([] {
    LiveState s = State(LiveShows::Result);
    s.last = Result('B');
    s.announced = {{1, 3}};
    return s;
  }());
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string t = good;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  const struct {
    const char* why;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"another program's file", "[state]\nheat=17\n"},
      {"a later version", replaced("slopster-now 1", "slopster-now 2")},
      {"cut short", good.substr(0, good.size() - 4)},
      {"last line unended", good.substr(0, good.size() - 1)},
      {"something after the end", good + "shows gate\n"},
      {"no writer", replaced("writer 4242 987654321\n", "")},
      {"writer 0", replaced("writer 4242", "writer 0")},
      {"writer not a number", replaced("writer 4242", "writer 42x2")},
      {"unknown screen", replaced("shows result", "shows menu")},
      {"group 26", replaced("group 2 ", "group 26 ")},
      {"heat 51", replaced("heat 17 ", "heat 51 ")},
      {"heat without label", replaced("heat 17 WOLF_PAC.#17", "heat 17")},
      {"result without its heat", replaced("heat 17 WOLF_PAC.#17\n", "")},
      {"lane of no kind", replaced("last-lane B", "last-lane X")},
      {"result lines without their heat", replaced("last 2 17 WOLF____.#17\n", "")},
      {"place 4", replaced("announced 1 3", "announced 1 4")},
      {"negative group", replaced("announced 1 3", "announced -1 3")},
      {"too long", replaced("end\n", std::string(20000, '#') + "\nend\n")},
  };
  ASSERT_TRUE(ParseLiveState(good).has_value());
  for (const auto& c : cases) EXPECT_FALSE(ParseLiveState(c.bytes).has_value()) << c.why << ":\n" << c.bytes;
  // What a later version adds is passed over.
  EXPECT_TRUE(ParseLiveState(replaced("end\n", "lights red\nend\n")).has_value());
}

TEST(LiveStateForm, OnlyAWriterThatStillRunsCounts) {
  test::TempDir dir;
  LiveState s = State(LiveShows::Gate);
  s.writer = SelfProcess();
  ASSERT_GT(s.writer.started, 0u);
  ASSERT_EQ(WriteLiveState(dir.path(), s), 0);
  ASSERT_TRUE(ReadLiveState(dir.path()).has_value());
  EXPECT_EQ(*ReadLiveState(dir.path()), s);

  // A program that has ended, and one whose id the system has since given to another.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  const auto childStarted = ProcessStarted(child);
  ::waitpid(child, nullptr, 0);
  const ProcessIdentity gone{child, childStarted.value_or(1)};
  const ProcessIdentity reused{s.writer.pid, s.writer.started + 1};
  for (const ProcessIdentity& who : {gone, reused, ProcessIdentity{0x7ffffff0, 1}}) {
    s.writer = who;
    ASSERT_EQ(WriteLiveState(dir.path(), s), 0);
    EXPECT_FALSE(ReadLiveState(dir.path()).has_value()) << who.pid << " " << who.started;
  }
  // A damaged file of a running writer, or none at all.
  test::WriteFile(LiveStatePath(dir.path()), "slopster-now 1\nwriter " + std::to_string(::getpid()) + " ");
  EXPECT_FALSE(ReadLiveState(dir.path()).has_value());
  EXPECT_FALSE(ReadLiveState(dir / "missing").has_value());
}

}  // namespace
}  // namespace slop
