#include "tmuxharness.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/cp437.h"

namespace slop::vt {
namespace {

int SwapRedBlue(int c) { return (c & 0xA) | ((c & 1) << 2) | ((c & 4) >> 2); }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The pen of an SGR stream, as tmux writes it in a capture.
struct Pen {
  int fg = -1, bg = -1;  // ANSI palette index, -1 default, -2 not expressible
  bool bold = false, blink = false, reverse = false;

  void Apply(const std::vector<int>& p) {
    for (std::size_t i = 0; i < p.size(); ++i) {
      int v = p[i];
      if (v == 0)
        *this = Pen{};
      else if (v == 1)
        bold = true;
      else if (v == 22)
        bold = false;
      else if (v == 5)
        blink = true;
      else if (v == 25)
        blink = false;
      else if (v == 7)
        reverse = true;
      else if (v == 27)
        reverse = false;
      else if (v >= 30 && v <= 37)
        fg = v - 30;
      else if (v == 39)
        fg = -1;
      else if (v >= 90 && v <= 97)
        fg = v - 90 + 8;
      else if (v >= 40 && v <= 47)
        bg = v - 40;
      else if (v == 49)
        bg = -1;
      else if (v >= 100 && v <= 107)
        bg = v - 100 + 8;
      else if ((v == 38 || v == 48) && i + 1 < p.size()) {
        int colour = -2;
        if (p[i + 1] == 5 && i + 2 < p.size()) {
          colour = p[i + 2] < 16 ? p[i + 2] : -2;
          i += 2;
        } else if (p[i + 1] == 2) {
          i += 4;
        }
        (v == 38 ? fg : bg) = colour;
      }
    }
  }

  int Attr() const {
    if (reverse || fg == -2 || bg == -2 || bg > 7) return -1;
    int f = fg < 0 ? 7 : SwapRedBlue(fg);
    int b = bg < 0 ? 0 : SwapRedBlue(bg);
    if (bold) f |= 8;
    return f | (b << 4) | (blink ? 128 : 0);
  }
};

// Decodes one UTF-8 character at s[i]; advances i.
char32_t NextCodePoint(const std::string& s, std::size_t& i) {
  auto b = static_cast<unsigned char>(s[i++]);
  if (b < 0x80) return b;
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
  char32_t cp = b & (extra == 3 ? 0x07 : extra == 2 ? 0x0F : 0x1F);
  for (int k = 0; k < extra && i < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3F);
  return cp;
}

std::atomic<int> g_sessionCount{0};

}  // namespace

bool TmuxCapture::Contains(std::string_view s) const {
  for (const auto& row : text) {
    if (row.find(s) != std::string::npos) return true;
  }
  return false;
}

TmuxSession::TmuxSession(const std::vector<std::string>& argv, const PtyOptions& options)
    : rows_(options.rows), cols_(options.cols) {
  socket_ = "slopster-test-" + std::to_string(getpid()) + "-" + std::to_string(g_sessionCount++);
  char tmpl[] = "/tmp/slopster-tmux-XXXXXX";
  if (!mkdtemp(tmpl)) {
    error_ = "cannot create a temporary directory";
    return;
  }
  dir_ = tmpl;
  if (!Tmux({"-V"})) {
    error_ = "tmux is not installed";
    return;
  }
  // The pane's shell runs the program, then records how it ended and the modes it
  // left, and stays so the pane can still be asked about.
  std::string script = "\"$@\"; echo $? > '" + dir_ + "/status'; stty -a > '" + dir_ + "/stty'; exec sleep 600";
  std::vector<std::string> args = {"start-server", ";",  "set-option",          "-g", "status",
                                   "off",          ";",  "new-session",         "-d", "-s",
                                   "main",         "-x", std::to_string(cols_), "-y", std::to_string(rows_)};
  if (!options.cwd.empty()) {
    args.push_back("-c");
    args.push_back(options.cwd);
  }
  for (const auto& e : options.env) {
    args.push_back("-e");
    args.push_back(e);
  }
  args.insert(args.end(), {"sh", "-c", script, "sh"});
  args.insert(args.end(), argv.begin(), argv.end());
  if (!Tmux(args)) {
    error_ = "tmux new-session failed";
    return;
  }
  started_ = true;
}

TmuxSession::~TmuxSession() {
  if (started_) Tmux({"kill-server"});
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

std::optional<std::string> TmuxSession::Tmux(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  std::vector<std::string> full = {"tmux", "-L", socket_, "-f", "/dev/null"};
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char*> argp;
  for (auto& a : full) argp.push_back(a.data());
  argp.push_back(nullptr);
  pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    unsetenv("TMUX");
    execvp("tmux", argp.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[4096];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

void TmuxSession::SendKeys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "main"};
  args.insert(args.end(), keys.begin(), keys.end());
  Tmux(args);
}

void TmuxSession::KillSession() {
  // The last session gone, the server ends by itself.
  if (Tmux({"kill-session", "-t", "main"})) started_ = false;
}

void TmuxSession::SendText(std::string_view text) { Tmux({"send-keys", "-t", "main", "-l", std::string(text)}); }

TmuxCapture TmuxSession::Capture() {
  TmuxCapture cap;
  cap.rows = rows_;
  cap.cols = cols_;
  std::string raw = Tmux({"capture-pane", "-p", "-e", "-t", "main"}).value_or("");
  Pen pen;
  std::size_t i = 0;
  for (int r = 0; r < rows_; ++r) {
    std::string row;
    std::vector<int> attrs;
    while (i < raw.size() && raw[i] != '\n') {
      if (raw[i] == '\x1b' && i + 1 < raw.size() && raw[i + 1] == '[') {
        std::size_t j = i + 2;
        std::vector<int> params(1, 0);
        while (j < raw.size() && ((raw[j] >= '0' && raw[j] <= '9') || raw[j] == ';' || raw[j] == ':')) {
          if (raw[j] == ';' || raw[j] == ':')
            params.push_back(0);
          else
            params.back() = params.back() * 10 + (raw[j] - '0');
          ++j;
        }
        if (j < raw.size() && raw[j] == 'm') pen.Apply(params);
        i = j + 1;
        continue;
      }
      char32_t cp = NextCodePoint(raw, i);
      int b = cp == 0 ? 0x20 : UnicodeToCp437(cp);
      row += static_cast<char>(b < 0 ? 0 : b);
      attrs.push_back(pen.Attr());
    }
    if (i < raw.size()) ++i;  // the line end
    // Trailing blanks are trimmed by capture-pane.
    while (static_cast<int>(row.size()) < cols_) {
      row += ' ';
      attrs.push_back(7);
    }
    cap.text.push_back(row);
    cap.attrs.push_back(attrs);
  }
  return cap;
}

bool TmuxSession::WaitForText(std::string_view text, int timeoutMs) {
  std::int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    if (Capture().Contains(text)) return true;
    if (NowMs() >= deadline) return false;
    SleepMs(50);
  }
}

bool TmuxSession::WaitStable(int timeoutMs) {
  std::int64_t deadline = NowMs() + timeoutMs;
  TmuxCapture last = Capture();
  for (;;) {
    SleepMs(150);
    TmuxCapture now = Capture();
    if (now.text == last.text && now.attrs == last.attrs) return true;
    if (NowMs() >= deadline) return false;
    last = now;
  }
}

bool TmuxSession::WaitForPaneOutput(int timeoutMs) {
  std::int64_t deadline = NowMs() + timeoutMs;
  const std::string marker = "slopster-test-" + std::to_string(++marks_);
  const std::string title = "\x1b]2;" + marker + "\x1b\\";
  const int fd = ::open(Format("#{pane_tty}").c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, title.data(), title.size()) == static_cast<ssize_t>(title.size());
  ::close(fd);
  if (!written) return false;
  for (;;) {
    if (Format("#{pane_title}") == marker) return true;
    if (NowMs() >= deadline) return false;
    SleepMs(10);
  }
}

std::string TmuxSession::Dump() { return Capture().Dump(); }

std::string TmuxCapture::Dump() const {
  std::string out;
  for (const auto& row : text) out += '|' + Cp437ToUtf8(row) + "|\n";
  return out;
}

std::optional<int> TmuxSession::WaitExit(int timeoutMs) {
  std::int64_t deadline = NowMs() + timeoutMs;
  for (;;) {
    std::string status = ReadAll(dir_ + "/status");
    if (!status.empty() && status.back() == '\n' && !ReadAll(dir_ + "/stty").empty()) return std::atoi(status.c_str());
    if (NowMs() >= deadline) return std::nullopt;
    SleepMs(50);
  }
}

void TmuxSession::Resize(int cols, int rows) {
  if (Tmux({"resize-window", "-t", "main", "-x", std::to_string(cols), "-y", std::to_string(rows)})) {
    cols_ = cols;
    rows_ = rows;
  }
}

std::string TmuxSession::SttyAfter() { return ReadAll(dir_ + "/stty"); }

std::string TmuxSession::Format(const std::string& format) {
  std::string out = Tmux({"display-message", "-p", "-t", "main", format}).value_or("");
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace slop::vt
