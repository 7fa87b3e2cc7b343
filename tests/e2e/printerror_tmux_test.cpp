// "Print Error" with the default printer and no print system running, in tmux: the
// dialog as it always is, and on the status line under it what failed and what to check.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "derbysetup.h"
#include "support/fakes.h"
#include "tmuxharness.h"

namespace slop {
namespace {

std::string Trimmed(std::string t) {
  while (!t.empty() && t.back() == ' ') t.pop_back();
  return t;
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  for (std::size_t at = 0; at <= dirs.size();) {
    const std::size_t colon = std::min(dirs.find(':', at), dirs.size());
    if (::access((dirs.substr(at, colon - at) + "/" + program).c_str(), X_OK) == 0) return true;
    at = colon + 1;
  }
  return false;
}

void Keys(vt::TmuxSession& t, const std::vector<std::string>& keys) {
  for (const auto& k : keys) {
    ASSERT_TRUE(t.WaitStable()) << t.Dump();
    t.SendKeys({k});
  }
}

TEST(PrintErrorInTmux, NoPrintSystemRunning) {
  test::TempDir dir;
  test::WriteFile(dir / "slopster.cfg", " 100 \r\n");
  test::WriteOneGroup(dir / "DERBY", "CUBS", {"AMY", "BEN"});
  vt::PtyOptions options;
  options.cwd = dir.path();
  // Wherever the test runs, the spooler's client is pointed at a server that is not there.
  options.env = {"CUPS_SERVER=" + (dir / "no-print-server.sock")};
  vt::TmuxSession t({SLOPSTER_BINARY, "--sound=off", "DERBY"}, options);
  if (!t.Available()) GTEST_SKIP() << t.Error();
  ASSERT_TRUE(t.WaitForText("What would you like to do?")) << t.Dump();
  ASSERT_NO_FATAL_FAILURE(Keys(t, {"Right", "Right", "Enter"}));
  ASSERT_TRUE(t.WaitForText("Print Functions")) << t.Dump();
  ASSERT_NO_FATAL_FAILURE(Keys(t, {"Enter"}));  // Print Entrant List
  // Without a client at all the spooler is not there (68); with one and no server
  // running, the client refuses the job (25).
  const bool client = OnPath("lp");
  ASSERT_TRUE(t.WaitForText(client ? "Print Error  25" : "Print Error  68")) << t.Dump();
  ASSERT_TRUE(t.WaitStable());
  const vt::TmuxCapture c = t.Capture();
  const std::string status = Trimmed(c.RowText(25));
  const std::string check =
      client ? "Is the print system running? lpstat -r" : "lp: not found Is a print system installed? lpstat -r";
  ASSERT_GE(status.size(), check.size()) << t.Dump();
  EXPECT_EQ(status.substr(status.size() - check.size()), check) << t.Dump();
  if (client) {
    EXPECT_EQ(status.rfind(" lp", 0), 0u) << "the client's own words first: " << status;
  }
  EXPECT_EQ(c.Attr(25, 1), 79);
  EXPECT_TRUE(c.Contains("OK")) << t.Dump();

  ASSERT_NO_FATAL_FAILURE(Keys(t, {"Enter"}));
  ASSERT_TRUE(t.WaitForText("What would you like to do?")) << t.Dump();
  ASSERT_NO_FATAL_FAILURE(Keys(t, {"Left", "Enter"}));
  ASSERT_TRUE(t.WaitForText("Are you sure you want to exit?")) << t.Dump();
  ASSERT_NO_FATAL_FAILURE(Keys(t, {"Enter"}));
  const auto exit = t.WaitExit();
  ASSERT_TRUE(exit.has_value());
  EXPECT_EQ(*exit, 0);
}

}  // namespace
}  // namespace slop
