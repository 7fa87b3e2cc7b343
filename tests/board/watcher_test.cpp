// The board's watcher on real files: a burst of records costs a few rebuilds, not one
// each; a directory that appears later is found; the board takes no lock and leaves
// the directory as it was.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "board/watcher.h"
#include "model/heatrecord.h"
#include "model/namelist.h"
#include "platform/files/files.h"
#include "support/boardkit.h"
#include "support/fakes.h"

namespace slop::board {
namespace {

DerbyData Lists(const std::string& dataDir, int groups) {
  DerbyData d;
  d.DataDir = dataDir;
  for (int g = 1; g <= groups; ++g) {
    d.GroupName(g) = MakeField("G" + std::to_string(g));
    for (int c = 1; c <= 16; ++c) d.NameLine(g, c, 1) = MakeField("C" + std::to_string(c));
  }
  CountGroups(d);
  return d;
}

// Waits until the published data names `text`, at most `seconds`.
bool WaitFor(const PageStore& store, const std::string& text, double seconds) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < until) {
    const auto p = store.Get();
    if (p && p->csv.body.find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(BoardWatcher, ABurstOfRecordsIsOneOrAFewRebuilds) {
  test::TempDir dir;
  const DerbyData d = Lists(dir / "DERBY", 25);
  ::mkdir(d.DataDir.c_str(), 0777);
  ASSERT_EQ(ReplaceFile(NameListPath(d), NameListContents(d)), 0);
  PageStore store;
  Watcher w(d.DataDir, store);
  w.Start();
  const auto before = w.Rebuilds();
  // 25 groups x 8 heats as fast as the disk takes them.
  const auto start = std::chrono::steady_clock::now();
  for (int g = 1; g <= 25; ++g)
    for (int h = 1; h <= 8; ++h)
      ASSERT_EQ(SaveHeatRecord(HeatRecordPath(d, g, h), HeatRecord{{"C1", "C2", "C1", "C2", " 2.000", "300.0"}}), 0);
  const double writing = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // A generous deadline: this counts rebuilds; how soon a change is seen is measured by
  // the load run.
  ASSERT_TRUE(WaitFor(store, "G25,8,", 10)) << "the last record of the burst was not seen";
  const auto rebuilds = w.Rebuilds() - before;
  // At most one per twentieth of a second while the burst lasts (a rebuild rests that long
  // after the last one), and one after it.
  EXPECT_LE(rebuilds, static_cast<std::uint64_t>(writing * 20) + 2)
      << rebuilds << " rebuilds for 200 records in " << writing << " s";
  w.Stop();
}

TEST(BoardWatcher, FindsADirectoryThatAppearsLater) {
  test::TempDir dir;
  const DerbyData d = Lists(dir / "LATER", 1);
  PageStore store;
  Watcher w(d.DataDir, store);
  w.Start();
  ASSERT_TRUE(store.Get());
  EXPECT_EQ(store.Get()->csv.body.find("G1,"), std::string::npos);
  ::mkdir(d.DataDir.c_str(), 0777);
  ASSERT_EQ(ReplaceFile(NameListPath(d), NameListContents(d)), 0);
  ASSERT_EQ(SaveHeatRecord(HeatRecordPath(d, 1, 1), HeatRecord{{"C1", "C2", "C1", "C2", " 2.000", "300.0"}}), 0);
  EXPECT_TRUE(WaitFor(store, "G1,1,", 2.5));
  // Removed and made again: followed again.
  std::filesystem::remove_all(d.DataDir);
  ::mkdir(d.DataDir.c_str(), 0777);
  ASSERT_EQ(ReplaceFile(NameListPath(d), NameListContents(d)), 0);
  ASSERT_EQ(SaveHeatRecord(HeatRecordPath(d, 1, 2), HeatRecord{{"C3", "C4", "C3", "C4", " 2.000", "300.0"}}), 0);
  EXPECT_TRUE(WaitFor(store, "G1,2,", 2.5));
  w.Stop();
}

// The built board beside a directory with the race program's lock file: the lock stays
// free, and no file or time stamp there changes while it serves.
TEST(BoardWatcher, TheBoardLocksAndWritesNothing) {
  test::TempDir dir;
  const DerbyData d = Lists(dir / "DERBY", 2);
  ::mkdir(d.DataDir.c_str(), 0777);
  ASSERT_EQ(ReplaceFile(NameListPath(d), NameListContents(d)), 0);
  ASSERT_EQ(SaveHeatRecord(HeatRecordPath(d, 1, 1), HeatRecord{{"C1", "C2", "C1", "C2", " 2.000", "300.0"}}), 0);
  test::WriteFile(d.DataDir + "/slopster.lock", "1\n");
  auto snapshot = [&] {
    std::map<std::string, std::pair<long, long>> files;
    for (const auto& e : std::filesystem::directory_iterator(d.DataDir)) {
      struct stat st {};
      ::stat(e.path().c_str(), &st);
      files[e.path().filename().string()] = {st.st_mtim.tv_sec * 1000000000L + st.st_mtim.tv_nsec, st.st_size};
    }
    struct stat st {};
    ::stat(d.DataDir.c_str(), &st);
    files["."] = {st.st_mtim.tv_sec * 1000000000L + st.st_mtim.tv_nsec, 0};
    return files;
  };
  const auto before = snapshot();
  test::BoardProcess board(SLOPSTER_BOARD_BINARY, "DERBY", dir.path());
  for (const char* path : {"/", "/derby.json", "/results.csv"})
    EXPECT_EQ(test::HttpGet(board.port(), path).status, 200);
  const int fd = ::open((d.DataDir + "/slopster.lock").c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << "the board holds the race program's lock";
  ::close(fd);
  // Ended while a client holds a connection: a clean exit all the same.
  const int held = test::ConnectLoopback(board.port());
  ASSERT_GE(held, 0);
  ASSERT_TRUE(test::SendAll(held, "GET / HTTP/1.1\r\nHost: x\r\n\r\nGET / HTTP/1.1\r\n"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(board.Stop(), 0);
  ::close(held);
  EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace slop::board
