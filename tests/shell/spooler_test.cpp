// The printers: a raw device or file, the spooler through a stand-in program, and the
// real spooler on a private print server whose queue copies every job to a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/printers.h"
#include "shell/printmenu.h"
#include "shellkit.h"

extern char** environ;

namespace slop {
namespace {

namespace pe = printerror;
using namespace std::chrono_literals;

// Bytes a report can hold: line ends, a form feed, and code page 437 box characters.
const std::string kJob = std::string("  [01:B:2.345] AL defeated BO\r\n\xB3\xC4\xDA\r\n") + "\f";

int PrintJob(Printer& p, const std::string& bytes) {
  if (const int e = p.Open()) return e;
  if (const int e = p.Write(bytes)) return e;
  return p.Close();
}

TEST(MakePrinter, PicksTheSpoolerOrARawDestination) {
  for (const char* spooler : {"", "lp", "lp:derby"})
    EXPECT_NE(dynamic_cast<SpoolerPrinter*>(MakePrinter(spooler).get()), nullptr) << spooler;
  for (const char* raw : {"/dev/usb/lp0", "report.prn", "lpt1"})
    EXPECT_NE(dynamic_cast<DevicePrinter*>(MakePrinter(raw).get()), nullptr) << raw;
}

TEST(DevicePrinter, AFileReceivesTheRawStreamJobAfterJob) {
  test::TempDir dir;
  DevicePrinter p(dir / "out.prn");
  ASSERT_EQ(PrintJob(p, kJob), 0);
  ASSERT_EQ(PrintJob(p, "second\f"), 0);
  EXPECT_EQ(test::ReadFile(dir / "out.prn"), kJob + "second\f");
}

TEST(DevicePrinter, FailuresMapToPrintErrors) {
  test::TempDir dir;
  ::mkdir((dir / "adir").c_str(), 0777);
  ::mkfifo((dir / "fifo").c_str(), 0666);
  struct Case {
    std::string path;
    int number;
  };
  const Case cases[] = {
      {"/dev/slopster-no-such-printer", pe::kDeviceUnavailable},  // and no file made in its place
      {dir / "missing/out.prn", pe::kPathNotFound},
      {dir / "adir", pe::kAccessError},
      {dir / "fifo", pe::kDeviceUnavailable},  // nobody reads: no printer listening
      {"/dev/full", pe::kOutOfPaper},          // a character device that is always full
  };
  for (const Case& c : cases) {
    DevicePrinter p(c.path);
    EXPECT_EQ(PrintJob(p, kJob), c.number) << c.path;
  }
  EXPECT_FALSE(FileExists("/dev/slopster-no-such-printer"));
}

TEST(DevicePrinter, APrinterThatStopsTakingDataTimesOut) {
  test::TempDir dir;
  ::mkfifo((dir / "fifo").c_str(), 0666);
  const int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  DevicePrinter p(dir / "fifo", 50ms);
  ASSERT_EQ(p.Open(), 0);
  EXPECT_EQ(p.Write(std::string(1 << 20, 'x')), pe::kDeviceTimeout);
  ::close(reader);
}

TEST(DevicePrinter, AReaderThatGoesAwayIsAnErrorNotTheEndOfTheProgram) {
  test::TempDir dir;
  ::mkfifo((dir / "fifo").c_str(), 0666);
  const int reader = ::open((dir / "fifo").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  DevicePrinter p(dir / "fifo");
  ASSERT_EQ(p.Open(), 0);
  ::close(reader);
  EXPECT_EQ(p.Write(kJob), pe::kDeviceUnavailable);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST(DevicePrinter, AFullDiskIsDiskFull) {
  test::TempDir dir;
  signal(SIGXFSZ, SIG_IGN);
  rlimit small{16, RLIM_INFINITY}, unlimited{RLIM_INFINITY, RLIM_INFINITY};
  DevicePrinter p(dir / "out.prn");
  setrlimit(RLIMIT_FSIZE, &small);
  const int result = PrintJob(p, kJob);
  setrlimit(RLIMIT_FSIZE, &unlimited);
  EXPECT_EQ(result, pe::kDiskFull);
}

// A stand-in for the spooler's client, to see exactly what it is given.
std::string StandIn(const test::TempDir& dir, const std::string& body) {
  const std::string path = dir / "lp";
  test::WriteFile(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(SpoolerPrinter, HandsTheJobToTheSpoolerOnItsInput) {
  test::TempDir dir;
  const std::string lp = StandIn(dir,
                                 "d=$(dirname \"$0\"); for a in \"$@\"; do echo \"$a\"; done > \"$d/args\"; cat > "
                                 "\"$d/job\"; echo 'request id is 1'");
  SpoolerPrinter named("derby", lp);
  ASSERT_EQ(named.Open(), 0);
  ASSERT_EQ(named.Write(kJob.substr(0, 10)), 0);
  ASSERT_EQ(named.Write(kJob.substr(10)), 0);
  EXPECT_EQ(test::ReadFile(dir / "job"), "");  // nothing leaves before the job is whole
  ASSERT_EQ(named.Close(), 0);
  EXPECT_EQ(test::ReadFile(dir / "job"), kJob);
  EXPECT_EQ(test::ReadFile(dir / "args"), "-d\nderby\n");

  SpoolerPrinter byDefault("", lp);
  ASSERT_EQ(PrintJob(byDefault, "x\f"), 0);
  EXPECT_EQ(test::ReadFile(dir / "job"), "x\f");
  EXPECT_EQ(test::ReadFile(dir / "args"), "");
}

TEST(SpoolerPrinter, AMissingRefusingOrHangingSpoolerIsAPrintError) {
  test::TempDir dir;
  SpoolerPrinter missing("", dir / "no-such-lp");
  EXPECT_EQ(PrintJob(missing, kJob), pe::kDeviceUnavailable);

  SpoolerPrinter refusing("", StandIn(dir, "cat > /dev/null; echo 'lp: not accepting jobs' >&2; exit 1"));
  EXPECT_EQ(PrintJob(refusing, kJob), pe::kPrinterFault);
  EXPECT_EQ(refusing.Message(), "lp: not accepting jobs\n");

  SpoolerPrinter hanging("", StandIn(dir, "exec sleep 30"), 100ms);
  EXPECT_EQ(PrintJob(hanging, kJob), pe::kDeviceTimeout);
}

// A hung client that started a helper of its own: the helper is ended with it, not
// left running with the job.
TEST(SpoolerPrinter, AHungSpoolerIsEndedWithEverythingItStarted) {
  test::TempDir dir;
  SpoolerPrinter hanging("", StandIn(dir, "sleep 30 & echo $! > \"$(dirname \"$0\")/helper\"; wait"), 300ms);
  EXPECT_EQ(PrintJob(hanging, kJob), pe::kDeviceTimeout);
  const std::string helper = test::ReadFile(dir / "helper");
  ASSERT_FALSE(helper.empty());
  const std::string stat = "/proc/" + helper.substr(0, helper.find('\n')) + "/stat";
  bool ended = false;
  for (int i = 0; i < 200 && !ended; ++i) {
    const std::string text = test::ReadFile(stat);
    const auto paren = text.rfind(')');
    ended = text.empty() || (paren != std::string::npos && text.compare(paren + 2, 1, "Z") == 0);
    if (!ended) ::usleep(10'000);
  }
  EXPECT_TRUE(ended) << "the helper " << helper << " still runs";
}

// --- a private print server ---

std::string Find(std::initializer_list<const char*> candidates) {
  for (const char* c : candidates)
    if (::access(c, X_OK) == 0) return c;
  return {};
}

class PrivateSpooler {
 public:
  explicit PrivateSpooler(const test::TempDir& dir) : root_(dir.path()) {}
  ~PrivateSpooler() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (hadServer_)
      ::setenv("CUPS_SERVER", oldServer_.c_str(), 1);
    else
      ::unsetenv("CUPS_SERVER");
  }
  PrivateSpooler(const PrivateSpooler&) = delete;
  PrivateSpooler& operator=(const PrivateSpooler&) = delete;

  // Writes the configuration, starts the server and adds the queue "slotest", whose
  // backend copies each job to jobs/<job number>.
  std::string Start(const std::string& cupsd) {
    for (const char* sub : {"spool", "cache", "state", "tmp", "log", "ppd", "jobs", "bin", "bin/backend"})
      ::mkdir((root_ + "/" + sub).c_str(), 0755);
    const std::string sysBin = Find({"/usr/lib/cups/filter"}).empty() ? "/usr/libexec/cups" : "/usr/lib/cups";
    for (const char* sub : {"filter", "daemon", "driver", "monitor", "notifier", "cgi-bin"})
      ::symlink((sysBin + "/" + sub).c_str(), (root_ + "/bin/" + sub).c_str());
    const std::string backend = root_ + "/bin/backend/capture";
    test::WriteFile(
        backend,
        "#!/bin/sh\n"
        "[ $# -eq 0 ] && { echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; }\n"
        "jobs=\"" +
            root_ +
            "/jobs\"\n"
            "if [ $# -ge 6 ]; then cat \"$6\"; else cat; fi > \"$jobs/.$1\" && mv \"$jobs/.$1\" \"$jobs/$1\"\n");
    // Owner-only, so that a server running as root runs it as root, able to write here.
    ::chmod(backend.c_str(), 0700);
    test::WriteFile(root_ + "/cupsd.conf",
                    "LogLevel debug\nListen " + Socket() +
                        "\nBrowsing No\nWebInterface No\nIdleExitTimeout 0\n"
                        "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                        "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
    test::WriteFile(root_ + "/cups-files.conf",
                    "FileDevice Yes\nServerRoot " + root_ + "\nStateDir " + root_ + "/state\nCacheDir " + root_ +
                        "/cache\nRequestRoot " + root_ + "/spool\nTempDir " + root_ + "/tmp\nAccessLog " + root_ +
                        "/log/access_log\nErrorLog " + root_ + "/log/error_log\nPageLog " + root_ +
                        "/log/page_log\nServerBin " + root_ + "/bin\nSystemGroup root\n");

    const char* old = std::getenv("CUPS_SERVER");
    hadServer_ = old != nullptr;
    if (old) oldServer_ = old;
    ::setenv("CUPS_SERVER", Socket().c_str(), 1);

    const std::string conf = root_ + "/cupsd.conf", files = root_ + "/cups-files.conf", out = root_ + "/log/cupsd.out";
    std::vector<std::string> args{cupsd, "-f", "-c", conf, "-s", files};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    const int rc = posix_spawn(&pid_, cupsd.c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return "cannot start " + cupsd + ": " + std::strerror(rc);

    // lpstat says "not running" with a zero exit status, so its words are checked; and
    // a server that has just come up may still refuse administration for a moment.
    const std::string up = "lpstat -r | grep -qx 'scheduler is running'";
    for (int i = 0; i < 200 && !Run(up); ++i) std::this_thread::sleep_for(50ms);
    if (!Run(up)) return "the print server did not come up:\n" + Logs();
    for (int i = 0; i < 100; ++i) {
      if (Run("lpadmin -p slotest -v capture:/ -E")) return {};
      std::this_thread::sleep_for(50ms);
    }
    return "lpadmin failed:\n" + Logs();
  }

  std::string Socket() const { return root_ + "/cups.sock"; }

  // The administration commands live in sbin, which an ordinary PATH may lack.
  static bool Run(const std::string& command) {
    return std::system(("PATH=/usr/sbin:/usr/bin:/sbin:/bin:$PATH " + command + " >/dev/null 2>&1").c_str()) == 0;
  }

  // The bytes of job n as the queue's backend received them ("" after a long wait).
  std::string Job(int n) const {
    const std::string path = root_ + "/jobs/" + std::to_string(n);
    for (int i = 0; i < 400 && !FileExists(path); ++i) std::this_thread::sleep_for(25ms);
    return test::ReadFile(path);
  }

  std::string Logs() const {
    return test::ReadFile(root_ + "/log/cupsd.out") + test::ReadFile(root_ + "/log/error_log");
  }

 private:
  std::string root_;
  pid_t pid_ = -1;
  bool hadServer_ = false;
  std::string oldServer_;
};

TEST(SpoolerPrinter, ThroughARealPrintServer) {
  const std::string cupsd = Find({"/usr/sbin/cupsd", "/usr/local/sbin/cupsd"});
  if (cupsd.empty() || Find({"/usr/bin/lp", "/usr/local/bin/lp"}).empty() || Find({"/usr/sbin/lpadmin"}).empty())
    GTEST_SKIP() << "needs the print server and its clients (Debian packages cups, cups-client, cups-bsd)";
  test::TempDir root;
  PrivateSpooler server(root);
  const std::string why = server.Start(cupsd);
  ASSERT_EQ(why, "");

  SpoolerPrinter queue("slotest");
  ASSERT_EQ(PrintJob(queue, kJob), 0) << queue.Message();
  EXPECT_EQ(server.Job(1), kJob) << server.Logs();

  // A whole report through the spooler is the stream the report code produced.
  test::ShellBench b;
  b.AddGroup(1, "CUBS", {"AL BAKER", "BO", "CY"});
  b.SaveHeat(1, 1, "AL BAKER", "BO", "AL BAKER", "BO", " 2.345");
  b.Choose(2);
  PrintMenu(b.d);
  const std::unique_ptr<Printer> spooler = MakePrinter("lp:slotest");
  Derby viaSpooler(b.kit, b.track, *spooler, b.rng);
  viaSpooler.data = b.d.data;
  b.Choose(2);
  PrintMenu(viaSpooler);
  ASSERT_EQ(b.keys.Left(), 0u);
  EXPECT_EQ(server.Job(2), b.printer.bytes);

  // The default destination, once there is one.
  ASSERT_TRUE(PrivateSpooler::Run("lpadmin -d slotest"));
  SpoolerPrinter byDefault("");
  ASSERT_EQ(PrintJob(byDefault, "default\f"), 0) << byDefault.Message();
  EXPECT_EQ(server.Job(3), "default\f");

  // A queue that refuses jobs, and one that does not exist.
  ASSERT_TRUE(PrivateSpooler::Run("cupsreject slotest"));
  EXPECT_EQ(PrintJob(queue, kJob), pe::kPrinterFault);
  EXPECT_NE(queue.Message().find("not accepting"), std::string::npos) << queue.Message();
  SpoolerPrinter nowhere("no-such-queue");
  EXPECT_EQ(PrintJob(nowhere, kJob), pe::kPrinterFault);
}

}  // namespace
}  // namespace slop
