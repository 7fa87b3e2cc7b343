// A finish-line timer on a serial line: the device held exclusively in raw mode, the
// timer asked for its gate and reset before each heat, its lane times taken as the heat.
#include "platform/track/tracks_serial.h"

#include "platform/track/tracks_wait.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace slop {

namespace {

constexpr std::uint8_t kReady = sensor::Ready, kGateOpen = sensor::Started, kNoInterface = sensor::NoPower;
constexpr std::uint8_t kBlueWins = sensor::BlueWon, kGoldWins = sensor::GoldWon, kBothFinished = sensor::BothWon;
// A finish is held this long before the gate's answers may end it (so the result the
// counting loop has just seen cannot be reset before it is asked for).
constexpr std::int64_t kHoldFinishNs = 1'000'000'000;

speed_t SpeedOf(int baud) {
  switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    default: return B9600;
  }
}

bool NameIs(const std::string& name, const char* prefix) {
  const std::size_t n = std::strlen(prefix);
  return name.size() > n && name.compare(0, n, prefix) == 0 &&
         std::all_of(name.begin() + static_cast<std::ptrdiff_t>(n), name.end(),
                     [](unsigned char c) { return c >= '0' && c <= '9'; });
}

std::string DevicesText() {
  const std::vector<std::string> devices = SerialDevicesPresent();
  if (devices.empty()) return "\nNo serial devices were found on this machine.";
  std::string text = "\nSerial devices present:";
  for (const auto& d : devices) text += " " + d;
  return text;
}

}  // namespace

std::vector<std::string> SerialDevicesPresent(const std::string& devDir, const std::string& sysTtyDir) {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(devDir + "/serial/by-id", ec), end; !ec && it != end; it.increment(ec))
    found.push_back(it->path().string());
  for (fs::directory_iterator it(devDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    bool serial = false;
    for (const char* prefix : {"ttyUSB", "ttyACM", "ttyAMA", "ttyTHS", "ttymxc", "ttySAC", "rfcomm"})
      serial = serial || NameIs(name, prefix);
    if (!serial && NameIs(name, "ttyS")) {
      // A PC lists many built-in port names; only those with a UART behind them count.
      std::ifstream type(sysTtyDir + "/" + name + "/type");
      int uart = 0;
      serial = (type >> uart) && uart != 0;
    }
    if (serial) found.push_back(it->path().string());
  }
  std::sort(found.begin(), found.end());
  return found;
}

SerialTrack::SerialTrack(const TimerSettings& settings, Clock& clock) : settings_(settings), clock_(clock) {}

SerialTrack::~SerialTrack() { Close(); }

int SerialTrack::Open(const std::string& path, const char*& step) {
  step = "open";
  // No controlling terminal, and no wait for a carrier that a timer never raises.
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return errno;
  int failed = 0;
  termios t{};
  if (::tcgetattr(fd_, &t) != 0) {
    step = "serial";
    failed = errno;
  } else if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // Another program holds it (a second copy of this one, a terminal program, a
    // modem manager): TIOCEXCL alone does not stop root.
    step = "lock";
    failed = errno;
  } else {
    locked_ = true;
    saved_ = t;
    haveSaved_ = true;
    ::cfmakeraw(&t);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    // With one byte wanted and a non-blocking descriptor, "nothing yet" is EAGAIN and
    // end of file means the device hung up (a USB adapter pulled out).
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, SpeedOf(settings_.baud));
    ::cfsetospeed(&t, SpeedOf(settings_.baud));
    step = "setup";
    if (::ioctl(fd_, TIOCEXCL) != 0 || ::tcsetattr(fd_, TCSANOW, &t) != 0) failed = errno;
  }
  if (failed != 0) {
    Close();
    return failed;
  }
  ::tcflush(fd_, TCIOFLUSH);
  return 0;
}

void SerialTrack::Close() {
  if (fd_ < 0) return;
  if (haveSaved_) ::tcsetattr(fd_, TCSANOW, &saved_);
  if (locked_) {
    // Only the holder lifts the exclusive use: a device refused as busy keeps its owner's.
    ::ioctl(fd_, TIOCNXCL);
    ::flock(fd_, LOCK_UN);
  }
  ::close(fd_);
  fd_ = -1;
  locked_ = haveSaved_ = false;
}

bool SerialTrack::Start(const std::string& path, std::string& error) {
  path_ = path;
  const char* step = "open";
  const int failed = Open(path, step);
  if (failed != 0) {
    const std::string reason = std::strerror(failed);
    if (std::strcmp(step, "lock") == 0)
      error = "The timer's serial device " + path + " is in use by another program.";
    else if (std::strcmp(step, "serial") == 0)
      error = path + " is not a serial device (" + reason + ").";
    else if (std::strcmp(step, "setup") == 0)
      error = "Cannot set up the serial device " + path + ": " + reason + ".";
    else
      error = "Cannot open the timer's serial device " + path + ": " + reason +
              (failed == EBUSY ? " (another program holds it)." : ".");
    if (failed == EACCES || failed == EPERM)
      error += "\nTo use it without root, add your user to the dialout group and log in again.";
    error += DevicesText();
    return false;
  }
  phase_ = settings_.nogate ? Armed : Unarmed;
  if (settings_.nogate) return true;

  // Many timers restart when the port opens and take about two seconds to answer.
  starting_ = true;
  const std::int64_t since = clock_.MonotonicNs();
  std::int64_t now = since;
  while (!gateKnown_ && now - since < kStartAnswerNs) {
    Poll(now);
    if (!gateKnown_) clock_.SleepNs(5'000'000);
    now = clock_.MonotonicNs();
  }
  starting_ = false;
  unanswered_ = 0;
  if (!gateKnown_) {
    Close();
    // Unreadable lines usually mean a wrong baud rate or a timer of another protocol.
    const std::string unread = reader_.unparsed == 0 ? std::string()
                               : reader_.unparsed == 1
                                   ? " One line from it could not be read."
                                   : " " + std::to_string(reader_.unparsed) + " lines from it could not be read.";
    error = "The timer on " + path + " did not answer the gate question within 5 seconds." + unread +
            "\nCheck the cable, the baud rate and the format, or add nogate to --timer for a "
            "timer that cannot be asked." +
            DevicesText();
    return false;
  }
  UpdateStatus();
  return true;
}

std::string SerialTrack::Notice() const {
  std::string how = settings_.format == TimerSettings::Line ? "line" : "basic";
  how += ", " + std::to_string(settings_.baud) + " baud";
  if (settings_.reverse) how += ", reverse";
  if (settings_.nogate) how += ", nogate";
  return "Timer on " + path_ + " (" + how + ")";
}

void SerialTrack::Send(const char* bytes) {
  if (fd_ >= 0) {
    // A byte the line cannot take now is lost like a byte lost on the cable: the
    // questions repeat and the reset comes again before the next heat.
    [[maybe_unused]] const ssize_t n = ::write(fd_, bytes, std::strlen(bytes));
  }
}

void SerialTrack::Reset(std::int64_t now) {
  if (fd_ >= 0) ::tcflush(fd_, TCIFLUSH);
  reader_.Clear();
  messages_.clear();
  // Timers that report in the one-line form take a space as their reset.
  Send(settings_.format == TimerSettings::Line ? "R " : "R");
  phase_ = settings_.nogate ? Armed : Unarmed;
  phaseSince_ = now;
  gateKnown_ = false;
  shownReady_ = shownStart_ = false;
  blueIn_ = goldIn_ = false;
  outcome_ = 0;
  lastAskNs_ = -1;  // ask for the gate at once
}

void SerialTrack::Lost(std::int64_t now) {
  Close();
  lost_ = true;
  lastReopenNs_ = now;
}

bool SerialTrack::Asking() const {
  if (settings_.nogate) return false;
  switch (phase_) {
    case Unarmed:
    case Armed:
    case Finished:
    case Stopped: return true;
    case Running: return false;
  }
  return false;
}

void SerialTrack::Poll(std::int64_t now) {
  if (fd_ < 0) {
    if (!lost_ || now - lastReopenNs_ < kReopenEveryNs) return;
    // The device went away (a USB adapter pulled out): try it again once a second.
    lastReopenNs_ = now;
    const char* step = nullptr;
    if (Open(path_, step) != 0) return;
    lost_ = false;
    unanswered_ = 0;
    silent_ = false;
    // A heat that runs now cannot finish on this screen any more (its messages went
    // with the cable); it is stopped by the operator or its time limit as any other.
    if (phase_ != Running) Reset(now);
  }
  char buffer[256];
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, sizeof buffer);
    if (n > 0) {
      reader_.Feed(buffer, static_cast<std::size_t>(n), messages_);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
    Lost(now);  // end of file (hung up) or an error: the device is gone
    return;
  }
  for (std::size_t i = 0; i < messages_.size(); ++i) Handle(messages_[i], now);
  messages_.clear();
  const bool holding = phase_ == Finished && now - phaseSince_ < kHoldFinishNs;
  if (Asking() && !holding && (lastAskNs_ < 0 || now - lastAskNs_ >= kAskEveryNs)) {
    Send("C");
    lastAskNs_ = now;
    if (++unanswered_ > kSilentQuestions && !starting_) silent_ = true;
  }
}

void SerialTrack::Handle(const TimerMessage& m, std::int64_t now) {
  unanswered_ = 0;
  if (silent_) {
    // Back after a silence: whatever it says now may belong to a heat started unseen.
    silent_ = false;
    if (phase_ != Running) {
      Reset(now);
      return;
    }
  }
  switch (m.kind) {
    case TimerMessage::GateClosed:
      gateKnown_ = true;
      gateOpen_ = false;
      if (phase_ == Unarmed) {
        phase_ = Armed;
        phaseSince_ = now;
      } else if ((phase_ == Finished && now - phaseSince_ >= kHoldFinishNs) || phase_ == Stopped) {
        Reset(now);  // the gate closed after the heat: ready the timer for the next
      }
      break;
    case TimerMessage::GateOpen:
      gateKnown_ = true;
      gateOpen_ = true;
      if (phase_ == Armed) {
        phase_ = Running;
        phaseSince_ = now;
      }
      break;
    case TimerMessage::Start:
      if (phase_ == Armed) {
        phase_ = Running;
        phaseSince_ = now;
      } else if (phase_ == Unarmed) {
        gateKnown_ = gateOpen_ = true;  // a start unseen ready: the gate is open
      }
      break;
    case TimerMessage::Lanes:
      if (phase_ == Armed && settings_.nogate) {
        // A timer that cannot be asked for its gate may send no start either: its
        // first lane is the start.
        phase_ = Running;
        phaseSince_ = now;
      }
      if (phase_ == Running && outcome_ == 0) {
        TakeLanes(m.lanes);
        if (settings_.format == TimerSettings::Line || (blueIn_ && goldIn_)) Decide();
      } else if (phase_ == Armed || phase_ == Unarmed) {
        // The timer said its gate was closed and no start came: these results belong
        // to no heat of ours (one run before the reset, a timer's leftover), so they
        // never become the heat.
        ++ignored_;
        if (phase_ == Unarmed && settings_.format == TimerSettings::Line) Reset(now);
      }
      break;
    case TimerMessage::End:
      if (phase_ == Running && outcome_ == 0)
        Decide();
      else if (phase_ == Unarmed)
        Reset(now);
      break;
  }
}

void SerialTrack::TakeLanes(const std::vector<LaneTime>& lanes) {
  for (const LaneTime& t : lanes) {
    const bool blue = settings_.reverse ? t.lane == 2 : t.lane == 1;
    const bool gold = settings_.reverse ? t.lane == 1 : t.lane == 2;
    if (blue && !blueIn_) {
      blue_ = t;
      blueIn_ = true;
    } else if (gold && !goldIn_) {
      gold_ = t;
      goldIn_ = true;
    }
  }
}

void SerialTrack::Decide() {
  const bool blue = blueIn_ && blue_.ns > 0;
  const bool gold = goldIn_ && gold_.ns > 0;
  if (!blue && !gold) {
    // Neither car reached the finish: the heat stays running until it is stopped, as
    // a car stuck on the track does.
    outcome_ = -1;
    return;
  }
  if (blue && gold && blue_.ns == gold_.ns)
    outcome_ = 3;
  else if (blue && (!gold || blue_.ns < gold_.ns))
    outcome_ = 1;
  else
    outcome_ = 2;
  phase_ = Finished;
  phaseSince_ = clock_.MonotonicNs();
}

void SerialTrack::UpdateStatus() {
  std::uint8_t s = kNoInterface;
  switch (phase_) {
    case Unarmed: s = gateKnown_ && gateOpen_ ? kGateOpen : kNoInterface; break;
    case Armed: s = kReady; break;
    case Running: s = kGateOpen; break;
    case Finished: s = outcome_ == 1 ? kBlueWins : outcome_ == 2 ? kGoldWins : kBothFinished; break;
    case Stopped: s = kGateOpen; break;
  }
  if (phase_ == Running || phase_ == Finished) {
    // Every heat passes through ready and gate open, one read each at least.
    if (!shownReady_)
      s = kReady;
    else if (!shownStart_)
      s = kGateOpen;
  } else if (silent_ || lost_) {
    s = kNoInterface;
  }
  status_ = s;
}

std::uint8_t SerialTrack::ReadStatus() {
  const std::int64_t now = clock_.MonotonicNs();
  if (lastReadNs_ < 0 || now - lastReadNs_ >= kReadEveryNs) {
    lastReadNs_ = now;
    Poll(now);
    UpdateStatus();
    if (status_ == kReady) shownReady_ = true;
    if (status_ == kGateOpen && shownReady_ && (phase_ == Running || phase_ == Finished)) shownStart_ = true;
  }
  return status_;
}

void SerialTrack::PrepareHeat() {
  std::int64_t now = clock_.MonotonicNs();
  Reset(now);
  if (!settings_.nogate && !silent_ && !lost_) {
    // A timer answers the gate question within milliseconds: wait for that here, so
    // the screen does not show a track that is not ready for the moment in between.
    const std::int64_t until = now + kPrepareWaitNs;
    Poll(now);
    while (!gateKnown_ && fd_ >= 0 && now < until) {
      clock_.SleepNs(1'000'000);
      now = clock_.MonotonicNs();
      Poll(now);
    }
  }
  lastReadNs_ = -1;
}

bool SerialTrack::MeasuredHeat(HeatTiming& timing) {
  if (phase_ != Finished) return false;
  if (outcome_ == 1) {
    timing.ns = blue_.ns;
    timing.boundNs = blue_.boundNs;
  } else if (outcome_ == 2) {
    timing.ns = gold_.ns;
    timing.boundNs = gold_.boundNs;
  } else {
    timing.ns = blue_.ns;
    timing.boundNs = std::max(blue_.boundNs, gold_.boundNs);
  }
  return true;
}

void SerialTrack::StopHeat() {
  Send("F");
  phase_ = Stopped;
  phaseSince_ = clock_.MonotonicNs();
}

bool SerialTrack::PauseForGate(const KeyWake& keys, std::int64_t limitNs) {
  // A heat the timer has begun shows its start at the next read.
  if (phase_ == Running || phase_ == Finished) return false;
  const std::int64_t now = clock_.MonotonicNs();
  std::int64_t wait = limitNs;
  if (fd_ < 0) {
    // The device is gone: it is tried again once a second.
    if (lost_) wait = std::min(wait, lastReopenNs_ + kReopenEveryNs - now);
  } else if (Asking() && lastAskNs_ >= 0) {
    wait = std::min(wait, lastAskNs_ + kAskEveryNs - now);
  } else if (Asking()) {
    return false;  // the question is due now
  }
  if (wait > 0) BlockOn(keys, {fd_}, wait);
  // Whatever woke the wait is taken by the next read, without the read's pacing.
  lastReadNs_ = -1;
  return true;
}

const char* SerialTrack::Trouble() {
  const bool heatOn = phase_ == Running || phase_ == Finished;
  return (silent_ || lost_) && !heatOn ? kSilentText : nullptr;
}

}  // namespace slop
