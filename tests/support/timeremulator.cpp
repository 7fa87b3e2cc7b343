// The emulated finish-line timer (timeremulator.h).
#include "support/timeremulator.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace slop::test {

// A worker thread polls the master side of a pseudo-terminal about once a millisecond, hands each
// byte it reads to Command, then acts on the deadlines that have come due. A reset moves a heat
// from the queue into heat_, where it is armed until its gate opens and then races until Results
// reports it. Deadlines are absolute steady-clock milliseconds, with -1 for none. Tests share this
// state with the thread under mutex_; the private helpers don't lock it themselves, so once the
// thread runs their callers must hold it.
TimerEmulator::TimerEmulator(Form form) : form_(form) {
  char dir[] = "/tmp/slopster-timer-XXXXXX";
  if (!::mkdtemp(dir)) throw std::runtime_error("mkdtemp");
  dir_ = dir;
  link_ = dir_ + "/timer";
  Open();
  // Started last, so Run finds the line open, and a throw from Open leaves no thread to join.
  thread_ = std::thread([this] { Run(); });
}

TimerEmulator::~TimerEmulator() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Run checks this once per pass and polls for at most 1 ms, so the join is short. The lock
    // must be released first, or Run could never get to the check.
    stop_ = true;
  }
  thread_.join();
  CloseLine();
  ::rmdir(dir_.c_str());
}

void TimerEmulator::Open() {
  // Non-blocking, so the read loop in Run ends when the line is drained instead of waiting with
  // the mutex held.
  master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
    throw std::runtime_error("no pseudo-terminal");
  terminal_ = ::ptsname(master_);
  // Held open so the line never hangs up between two openings by the program, and set
  // raw at once so nothing written before the program opens it is echoed back.
  slave_ = ::open(terminal_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  termios t{};
  ::tcgetattr(slave_, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(slave_, TCSANOW, &t);
  ::unlink(link_.c_str());
  // Replugging may yield a different terminal name, so the link is made anew each time.
  if (::symlink(terminal_.c_str(), link_.c_str()) != 0) throw std::runtime_error("symlink");
}

void TimerEmulator::CloseLine() {
  ::unlink(link_.c_str());
  if (slave_ >= 0) ::close(slave_);
  if (master_ >= 0) ::close(master_);
  // -1 marks the line as unplugged: writes are skipped, Run polls nothing, and closing again is
  // harmless.
  slave_ = master_ = -1;
}

std::string TimerEmulator::Terminal() {
  std::lock_guard<std::mutex> lock(mutex_);
  return terminal_;
}

std::int64_t TimerEmulator::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void TimerEmulator::Queue(const Heat& heat) {
  std::lock_guard<std::mutex> lock(mutex_);
  queue_.push_back(heat);
}

void TimerEmulator::Boot(int ms) {
  std::lock_guard<std::mutex> lock(mutex_);
  bootUntil_ = NowMs() + ms;
  // An armed heat is lost here, not requeued; the next reset takes the one after it.
  armed_ = racing_ = gateOpen_ = false;
}

void TimerEmulator::Silence(bool silent) {
  std::lock_guard<std::mutex> lock(mutex_);
  silent_ = silent;
}

void TimerEmulator::Send(const std::string& bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Noise reaches the line whatever the timer is doing.
  if (master_ >= 0) [[maybe_unused]]
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
}

void TimerEmulator::Unplug() {
  std::lock_guard<std::mutex> lock(mutex_);
  CloseLine();
  armed_ = racing_ = false;
}

void TimerEmulator::Plug() {
  std::lock_guard<std::mutex> lock(mutex_);
  Open();
}

std::string TimerEmulator::Heard() {
  std::lock_guard<std::mutex> lock(mutex_);
  return received_;
}

int TimerEmulator::Count(char command) {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(std::count(received_.begin(), received_.end(), command));
}

bool TimerEmulator::WaitFor(char command, int times, int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  // Bytes heard before the call count too, since received_ is never cleared. False means the
  // timeout passed first.
  return heard_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                         [&] { return std::count(received_.begin(), received_.end(), command) >= times; });
}

std::size_t TimerEmulator::Waiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return queue_.size();
}

int TimerEmulator::GatesOpened() {
  std::lock_guard<std::mutex> lock(mutex_);
  return gatesOpened_;
}

std::vector<TimerEmulator::Heat> TimerEmulator::Ran() {
  std::lock_guard<std::mutex> lock(mutex_);
  return ran_;
}

void TimerEmulator::Write(const std::string& bytes) {
  // Replies are dropped, not held back for later.
  if (master_ < 0 || silent_ || NowMs() < bootUntil_) return;
  [[maybe_unused]] const ssize_t n = ::write(master_, bytes.data(), bytes.size());
}

void TimerEmulator::Command(char c, std::int64_t now) {
  const bool reset = c == 'R' || (form_ == Line && c == ' ');
  if (reset) {
    // Ready for the next heat: a race in progress is dropped; a heat whose gate has
    // not opened yet is still the next one.
    racing_ = false;
    gateOpen_ = false;
    gateCloseAt_ = gateOpenAt_ = resultsAt_ = strayAt_ = -1;
    // A repeated reset before the gate opens keeps the same heat and only restarts its delays.
    if (armed_ || !queue_.empty()) {
      if (!armed_) {
        heat_ = queue_.front();
        queue_.pop_front();
      }
      armed_ = true;
      gateOpen_ = heat_.gateOpenForMs > 0;
      const std::int64_t closed = now + heat_.gateOpenForMs;
      if (gateOpen_) gateCloseAt_ = closed;
      // With gateOpenForMs 50 and gateAfterMs 30, a reset at 1000 shows the gate open until 1050
      // and opens it for the race at 1080.
      gateOpenAt_ = closed + heat_.gateAfterMs;
      strayAt_ = heat_.stray.empty() ? -1 : now + heat_.strayAfterMs;
    }
  } else if (c == 'C') {
    Write(gateOpen_ ? "Go\r\n" : "Gc\r\n");
  } else if (c == 'F') {
    if (racing_) Results(true);
  }
}

bool TimerEmulator::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!racing_) return false;
  resultsAt_ = -1;
  Results(false);
  return true;
}

void TimerEmulator::Results(bool forced) {
  if (!forced && !heat_.report.empty()) {
    Write(heat_.report);
    racing_ = false;
    ran_.push_back(heat_);
    return;
  }
  // Finishers by time, then the lanes that did not finish, each with its lane number.
  std::vector<std::pair<std::string, int>> lanes;
  for (std::size_t i = 0; i < heat_.times.size(); ++i)
    lanes.emplace_back(forced ? "0.0000" : heat_.times[i], static_cast<int>(i) + 1);
  // A time that is no number (a test's garbled one) sorts as a lane that did not finish.
  auto seconds = [](const std::string& t) { return std::strtod(t.c_str(), nullptr); };
  auto finished = [&](const std::string& t) { return seconds(t) > 0; };
  std::stable_sort(lanes.begin(), lanes.end(), [&](const auto& a, const auto& b) {
    if (finished(a.first) != finished(b.first)) return finished(a.first);
    return finished(a.first) && seconds(a.first) < seconds(b.first);
  });
  std::string text;
  for (const auto& [time, lane] : lanes) {
    const std::string pair = std::to_string(lane) + " " + time;
    if (form_ == Basic)
      text += pair + "\r\n";
    else
      text += (text.empty() ? "" : " ") + pair;
  }
  text += form_ == Basic ? "E\r\n" : "\r\n";
  Write(text);
  racing_ = false;
  if (!forced) ran_.push_back(heat_);
}

void TimerEmulator::Run() {
  for (;;) {
    int fd;
    {
      // Only the descriptor is copied under the lock, so tests can call in while poll waits.
      std::lock_guard<std::mutex> lock(mutex_);
      if (stop_) return;
      fd = master_;
    }
    pollfd p{fd, POLLIN, 0};
    ::poll(&p, fd >= 0 ? 1 : 0, 1);
    std::lock_guard<std::mutex> lock(mutex_);
    if (master_ != fd) continue;  // unplugged meanwhile
    const std::int64_t now = NowMs();
    char buffer[256];
    ssize_t n;
    while (master_ >= 0 && (n = ::read(master_, buffer, sizeof buffer)) > 0) {
      const bool deaf = silent_ || now < bootUntil_;
      for (ssize_t i = 0; i < n; ++i) {
        // Recorded even while silent or restarting, so Heard and WaitFor also see commands that
        // get no answer.
        received_ += buffer[i];
        if (!deaf) Command(buffer[i], now);
      }
      heard_.notify_all();
    }
    // Silence only postpones deadlines; overdue ones fire on the first pass after it ends.
    if (silent_ || now < bootUntil_) continue;
    // Closing comes before opening: with gateAfterMs 0 both fall due together, and the gate must
    // end up open.
    if (gateCloseAt_ >= 0 && now >= gateCloseAt_) {
      gateOpen_ = false;
      gateCloseAt_ = -1;
    }
    if (armed_ && strayAt_ >= 0 && now >= strayAt_) {
      strayAt_ = -1;
      Write(heat_.stray);
    }
    if (armed_ && gateOpenAt_ >= 0 && now >= gateOpenAt_) {
      gateOpen_ = true;
      armed_ = false;
      racing_ = true;
      ++gatesOpened_;
      gateOpenAt_ = -1;
      // Counted from the actual opening. A negative delay sets no deadline, leaving the race to
      // run until "F" or a reset.
      resultsAt_ = heat_.resultsAfterMs >= 0 ? now + heat_.resultsAfterMs : -1;
      if (heat_.sendStart) Write("B\r\n");
    }
    if (racing_ && resultsAt_ >= 0 && now >= resultsAt_) {
      resultsAt_ = -1;
      Results(false);
    }
  }
}

}  // namespace slop::test
