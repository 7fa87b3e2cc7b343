// A file under the journal's name that no save of ours wrote (a huge file, a forged
// journal that names the lock file or the name list) is neither read whole nor
// followed: the start leaves every file as it was and tells the operator what to do.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "fault/faultkit.h"
#include "platform/files/datadir.h"
#include "platform/files/filemoves.h"

namespace slop {
namespace {

using Files = std::map<std::string, std::string>;

Files Snapshot(const std::string& dir) {
  Files files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    if (name != kLockFileName && name != kMoveJournalName) files[name] = test::ReadFile(e.path().string());
  }
  return files;
}

std::string Hex(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) out += {digits[c >> 4], digits[c & 15]};
  return out;
}

// A move line as a save writes it, for the file now at `from`.
std::string MoveLine(const std::string& dir, const std::string& from, const std::string& to) {
  struct stat st {};
  if (::lstat((dir + "/" + from).c_str(), &st) != 0) return "no file";
  return "move " + Hex(from) + " - " + Hex(to) + " " + std::to_string(st.st_dev) + " " + std::to_string(st.st_ino) +
         "\n";
}

// The bytes this process has read so far.
long long BytesRead() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

TEST(ForeignJournal, IsLeftAsItIsAndNothingItNamesIsTouched) {
  const std::string heading = "slopster move journal 1\n";
  struct Case {
    const char* what;
    const char* told;
    std::function<void(const std::string& dir, const std::string& journal)> lay;
  } cases[] = {
      {"a huge file", "slopster.jnl is too large to be a journal",
       [&](const std::string&, const std::string& journal) {
         test::WriteFile(journal, heading);
         std::filesystem::resize_file(journal, std::uintmax_t{100} << 20);  // sparse: quick to make
       }},
      {"a forged journal replacing the lock file", "slopster.jnl is not a journal of this program",
       [&](const std::string&, const std::string& journal) {
         test::WriteFile(journal, heading + "replace " + Hex(kLockFileName) + " 6\nforged\nend\n");
       }},
      {"a forged journal moving the list away", "slopster.jnl is not a journal of this program",
       [&](const std::string& dir, const std::string& journal) {
         test::WriteFile(journal, heading + MoveLine(dir, "slopster.lst", "CUBS____.#01") + "end\n");
       }},
      {"a forged journal moving a record onto a name of no kind of ours",
       "slopster.jnl is not a journal of this program",
       [&](const std::string& dir, const std::string& journal) {
         test::WriteFile(journal, heading + MoveLine(dir, "CUBS____.#02", "notes.txt") + "end\n");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir tmp;
    test::Night n(tmp.path(), "");
    test::WriteFile(n.Config(), " 100 \r\n");
    std::filesystem::create_directories(n.derby->data.DataDir);
    test::WriteFile(n.List(), "Slopster 1.0 1/1/1995\r\nx\r\nx\r\nx\r\nCUBS\r\n");
    test::WriteFile(n.Data("CUBS____.#02"), "ANN\r\nBOB\r\nANN\r\nBOB\r\n 2.000\r\n\r\n");
    const std::string journal = n.Data(kMoveJournalName);
    c.lay(n.derby->data.DataDir, journal);
    const Files before = Snapshot(n.derby->data.DataDir);
    const std::uintmax_t journalSize = std::filesystem::file_size(journal);

    n.keys.At(c.told, {key::Enter})
        .At("No name list is saved while it is there: move it out of the directory.", {key::Enter})
        .Choose(test::shows::kMainMenu, 5)
        .Choose(test::shows::kExit, 1);
    const long long readBefore = BytesRead();
    n.Run();
    EXPECT_LT(BytesRead() - readBefore, 8ll << 20) << "read far more than a journal can hold";

    EXPECT_TRUE(Snapshot(n.derby->data.DataDir) == before) << "a file of the data directory changed";
    EXPECT_EQ(std::filesystem::file_size(journal), journalSize);
    EXPECT_EQ(test::ReadFile(n.Data(kLockFileName)), std::to_string(::getpid()) + "\n");
  }
}

}  // namespace
}  // namespace slop
