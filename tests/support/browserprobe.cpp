// Starting the browser driver and speaking its line protocol over two pipes.
#include "support/browserprobe.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#ifndef SLOPSTER_SOURCE_DIR
#define SLOPSTER_SOURCE_DIR "."
#endif

namespace slop::test {
namespace {

std::string ProbeScript() { return std::string(SLOPSTER_SOURCE_DIR) + "/tests/browser/probe.js"; }

bool OnPath(const char* name) {
  const std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace

std::string JsonQuote(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string BrowserProbe::Unavailable() {
  if (!OnPath("node")) return "node is not installed";
  if (!std::getenv("SLOPSTER_CHROMIUM") && !OnPath("chromium")) return "chromium is not installed";
  const std::string module =
      std::string(SLOPSTER_SOURCE_DIR) + "/tests/browser/node_modules/puppeteer-core/package.json";
  if (::access(module.c_str(), R_OK) != 0)
    return "puppeteer-core is not installed (npm ci --prefix tests/browser, as scripts/deps.sh test does)";
  return {};
}

BrowserProbe::~BrowserProbe() { Stop(); }

bool BrowserProbe::Start(std::string& why) {
  why = Unavailable();
  if (!why.empty()) return false;
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    why = "no pipe";
    return false;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    // A group of its own, so that the browser the driver starts goes with it.
    ::setpgid(0, 0);
    ::dup2(in[0], 0);
    ::dup2(out[1], 1);
    const int devnull = ::open("/dev/null", O_WRONLY);
    if (devnull >= 0) ::dup2(devnull, 2);
    const std::string script = ProbeScript();
    ::execlp("node", "node", script.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  to_ = in[1];
  from_ = out[0];
  if (pid_ < 0) {
    why = "fork failed";
    return false;
  }
  // The driver's first line says the browser is up, or why not.
  const std::string hello = ReadLine(30000);
  if (hello.find("\"ok\":true") == std::string::npos) {
    why = hello.empty() ? "the browser did not start within 30 s" : hello;
    Stop();
    return false;
  }
  return true;
}

std::string BrowserProbe::Call(const std::string& command, int timeoutMs) {
  if (to_ < 0) return {};
  const int id = next_++;
  const auto brace = command.find('{');
  if (brace == std::string::npos) return {};
  std::string line = command.substr(0, brace + 1) + "\"id\":" + std::to_string(id) + "," + command.substr(brace + 1);
  line += '\n';
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t n = ::write(to_, line.data() + done, line.size() - done);
    if (n <= 0) return {};
    done += static_cast<std::size_t>(n);
  }
  const std::string prefix = "{\"id\":" + std::to_string(id) + ",";
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return {};
    std::string reply = ReadLine(static_cast<int>(left.count()));
    if (reply.empty()) return {};
    if (reply.rfind(prefix, 0) == 0) return reply;  // an answer to an earlier, timed-out call is dropped
  }
}

std::string BrowserProbe::ReadLine(int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto nl = pending_.find('\n');
    if (nl != std::string::npos) {
      std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0 || from_ < 0) return {};
    pollfd p{from_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = ::read(from_, buf, sizeof buf);
    if (n <= 0) return {};
    pending_.append(buf, static_cast<std::size_t>(n));
  }
}

void BrowserProbe::Stop() {
  if (pid_ <= 0) return;
  if (to_ >= 0) {
    const char quit[] = "{\"cmd\":\"quit\"}\n";
    [[maybe_unused]] const ssize_t n = ::write(to_, quit, sizeof quit - 1);
    ::close(to_);
    to_ = -1;
  }
  // Give the browser a few seconds to close its profile, then make sure it is gone.
  int status = 0;
  for (int i = 0; i < 50; ++i) {
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      break;
    }
    ::usleep(100000);
  }
  if (pid_ > 0) {
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
  }
  if (from_ >= 0) ::close(from_);
  from_ = -1;
}

}  // namespace slop::test
