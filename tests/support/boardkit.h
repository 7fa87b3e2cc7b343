#pragma once
// The live board for tests: the built program started on a loopback port of its
// choosing, and a small blocking HTTP client that reads whole answers.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace slop::test {

struct HttpReply {
  int status = 0;                              // 0: no answer (the connection was closed or timed out)
  std::map<std::string, std::string> headers;  // names in lower case
  std::string body;
  std::string Header(const std::string& name) const {
    const auto it = headers.find(name);
    return it == headers.end() ? std::string() : it->second;
  }
};

// A connected socket to 127.0.0.1:port, or -1. `from` (when not 0) is the client's
// own address, 127.0.0.`from` and the like: the whole 127.0.0.0/8 is this machine's, so
// one test can be many clients of many addresses.
inline int ConnectLoopback(int port, std::uint32_t from = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (from != 0) {
    sockaddr_in own{};
    own.sin_family = AF_INET;
    own.sin_addr.s_addr = htonl(0x7f000000u | (from & 0xffffffu));
    if (::bind(fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0) {
      ::close(fd);
      return -1;
    }
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<std::uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

inline bool SendAll(int fd, const std::string& bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (n <= 0) return false;
    at += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads until the peer closes or `timeoutMs` passes without a byte.
inline std::string ReadUntilClosed(int fd, int timeoutMs, bool* closed = nullptr) {
  std::string out;
  char buf[16384];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) {
      if (closed) *closed = false;
      return out;
    }
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) {
      if (closed) *closed = true;
      return out;
    }
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// Reads until `text` has arrived (true) or `timeoutMs` passes or the peer closes.
inline bool ReadUntil(int fd, const std::string& text, int timeoutMs, std::string& got) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  char buf[16384];
  while (got.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) return false;
    got.append(buf, static_cast<std::size_t>(n));
  }
  return true;
}

// True when the peer has closed the connection (within `timeoutMs`).
inline bool PeerClosed(int fd, int timeoutMs) {
  bool closed = false;
  ReadUntilClosed(fd, timeoutMs, &closed);
  return closed;
}

// Splits one answer (status line, headers, body by Content-Length or to the end).
inline HttpReply ParseReply(const std::string& raw, std::size_t* used = nullptr) {
  HttpReply r;
  const auto end = raw.find("\r\n\r\n");
  if (raw.rfind("HTTP/1.", 0) != 0 || end == std::string::npos) return r;
  r.status = std::stoi(raw.substr(9, 3));
  std::size_t at = raw.find("\r\n") + 2;
  while (at < end) {
    const auto eol = raw.find("\r\n", at);
    const std::string line = raw.substr(at, eol - at);
    const auto colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.erase(0, 1);
      r.headers[name] = value;
    }
    at = eol + 2;
  }
  std::size_t length = raw.size() - (end + 4);
  if (r.headers.count("content-length")) length = std::stoul(r.headers["content-length"]);
  r.body = raw.substr(end + 4, length);
  if (used) *used = end + 4 + r.body.size();
  return r;
}

// One request on a connection of its own.
inline HttpReply HttpGet(int port, const std::string& path, const std::string& extraHeaders = "",
                         const std::string& method = "GET") {
  const int fd = ConnectLoopback(port);
  if (fd < 0) return {};
  SendAll(fd, method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" + extraHeaders + "\r\n");
  const std::string raw = ReadUntilClosed(fd, 5000);
  ::close(fd);
  return ParseReply(raw);
}

// The built board on 127.0.0.1 and a port the system picks (or `port`, to start it again
// where it was); stopped at the end.
class BoardProcess {
 public:
  // `fileLimit` (when not 0) is the descriptor limit the board starts with.
  BoardProcess(const std::string& binary, const std::string& dataDir, const std::string& cwd, int fileLimit = 0,
               int port = 0) {
    const std::string listen = "--listen=127.0.0.1:" + std::to_string(port);
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
      if (fileLimit > 0) {
        const rlimit r{static_cast<rlim_t>(fileLimit), static_cast<rlim_t>(fileLimit)};
        if (::setrlimit(RLIMIT_NOFILE, &r) != 0) ::_exit(125);
      }
      ::execl(binary.c_str(), binary.c_str(), listen.c_str(), dataDir.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    out_ = out[0];
    // The program prints its address once it listens.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (port_ == 0 && std::chrono::steady_clock::now() < until) {
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, 200) <= 0) continue;
      char buf[512];
      const ssize_t n = ::read(out_, buf, sizeof buf);
      if (n <= 0) break;
      printed_.append(buf, static_cast<std::size_t>(n));
      const auto at = printed_.find("http://127.0.0.1:");
      if (at != std::string::npos && printed_.find('/', at + 17) != std::string::npos)
        port_ = std::stoi(printed_.substr(at + 17));
    }
    if (port_ == 0) throw std::runtime_error("the board printed no address: " + printed_);
  }
  ~BoardProcess() { Stop(); }
  BoardProcess(const BoardProcess&) = delete;
  BoardProcess& operator=(const BoardProcess&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  const std::string& printed() const { return printed_; }
  std::string Url(const std::string& path = "/") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // Stops or continues the process (SIGSTOP, SIGCONT), for measurements without it.
  void Pause(bool paused) {
    if (pid_ > 0) ::kill(pid_, paused ? SIGSTOP : SIGCONT);
  }
  bool Running() const { return pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == 0; }
  // Ends it with SIGTERM; the exit status (-1 when it had to be killed).
  int Stop() {
    if (pid_ <= 0) return status_;
    ::kill(pid_, SIGCONT);
    ::kill(pid_, SIGTERM);
    int st = 0;
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, &st, WNOHANG) == pid_) {
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        pid_ = -1;
        ::close(out_);
        return status_;
      }
      ::usleep(50000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &st, 0);
    pid_ = -1;
    ::close(out_);
    return status_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1, port_ = 0, status_ = -1;
  std::string printed_;
};

}  // namespace slop::test
