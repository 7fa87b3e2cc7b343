#pragma once
// The test doubles (tests/doubles) on a kit, a scripted key queue that fails the test
// when it runs out, and the helpers that read the screen and files back.
#include <cstdint>
#include <string>
#include <vector>

#include "doubles/doubles.h"
#include "ui/kit.h"

namespace slop::test {

// The scripted key queue; reading past the end of the script fails the test.
class ScriptedKeys final : public doubles::ScriptedKeys {
 public:
  ScriptedKeys();
};

// A whole kit on doubles.
struct TestKit {
  ScriptedKeys keys;
  doubles::NullDisplay display;
  doubles::HandClock clock;
  doubles::RecordingSpeaker speaker;
  Kit kit{display, keys, clock, speaker};
  TestKit() { keys.watch = &kit.screen; }
  // The screen as the program showed it while waiting for key number n (0-based).
  const ScreenModel& SeenAt(std::size_t n) const { return keys.seen.at(n); }
};

// The characters of one row of a screen snapshot.
std::string RowText(const ScreenModel& s, int row, int from = 1, int to = 80);

// The characters of one row (1-based), columns from..to inclusive, as bytes.
std::string RowText(const Kit& k, int row, int from = 1, int to = 80);
// The attributes of a stretch of one row.
std::vector<int> RowAttrs(const Kit& k, int row, int from = 1, int to = 80);
// The rows of the screen as text, for failure messages.
std::string ScreenDump(const Kit& k);
// Temporary directory removed at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace slop::test
