// The track on GPIO lines: the option, the status byte from the lines, and the heat
// timed by the kernel's edge timestamps.
#include "platform/track/tracks_gpio.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/track/tracks_wait.h"

namespace slop {

namespace {

constexpr int kSwitches = sensor::Switches;
constexpr int kReady = sensor::Ready;
constexpr int kStart = sensor::Started;
constexpr std::uint8_t kNoPower = sensor::NoPower;
constexpr std::int64_t kMaxTieNs = 100'000'000;

const char* RoleName(int role) {
  switch (role) {
    case kGpioGate: return "starting gate";
    case kGpioBlue: return "Blue finish";
    default: return "Gold finish";
  }
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

bool ParseLines(const std::string& text, std::array<GpioLineChoice, 3>& lines, std::string& error) {
  const std::vector<std::string> parts = Split(text, ',');
  if (parts.size() != 3) {
    error = "--track=gpio needs three line offsets GATE,BLUE,GOLD, not '" + text + "'";
    return false;
  }
  for (int role = 0; role < 3; ++role) {
    std::string part = parts[static_cast<std::size_t>(role)];
    GpioLineChoice line;
    if (!part.empty() && part.back() == 'i') {
      line.inverted = true;
      part.pop_back();
    }
    const char* end = part.data() + part.size();
    const auto [stop, ec] = std::from_chars(part.data(), end, line.offset);
    if (part.empty() || ec != std::errc() || stop != end || line.offset > 65535) {
      error = std::string("--track=gpio: '") + parts[static_cast<std::size_t>(role)] + "' is no line offset for the " +
              RoleName(role) + " (a number, with i after it to invert the line)";
      return false;
    }
    lines[static_cast<std::size_t>(role)] = line;
  }
  for (int a = 0; a < 3; ++a)
    for (int b = a + 1; b < 3; ++b)
      if (lines[static_cast<std::size_t>(a)].offset == lines[static_cast<std::size_t>(b)].offset) {
        error = "--track=gpio: the " + std::string(RoleName(a)) + " and the " + RoleName(b) + " cannot share line " +
                std::to_string(lines[static_cast<std::size_t>(a)].offset);
        return false;
      }
  return true;
}

bool ParseTie(const std::string& text, std::int64_t& tieNs, std::string& error) {
  double ms = 0;
  const char* end = text.data() + text.size();
  const auto [stop, ec] = std::from_chars(text.data(), end, ms, std::chars_format::fixed);
  if (text.empty() || ec != std::errc() || stop != end || !std::isfinite(ms) || ms < 0 ||
      ms * 1e6 > static_cast<double>(kMaxTieNs)) {
    error = "--track=gpio: the tie window tie=MS takes milliseconds from 0 to 100, not '" + text + "'";
    return false;
  }
  tieNs = std::llround(ms * 1e6);
  return true;
}

std::string Milliseconds(std::int64_t ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", static_cast<double>(ns) / 1e6);
  return text;
}

bool NoEdgeEvents(int error) { return error == ENODEV || error == ENXIO || error == EOPNOTSUPP; }

const char* kPermissionHint =
    " (the user needs to be in the gpio group, or a udev rule must give access to the chip:"
    " see the manual page)";

// The first edge at or after `from`, or -1.
std::int64_t Earliest(const std::vector<std::int64_t>& edges, std::int64_t from) {
  std::int64_t best = -1;
  for (const std::int64_t ns : edges)
    if (ns >= from && (best < 0 || ns < best)) best = ns;
  return best;
}

}  // namespace

bool ParseGpioChoice(const std::string& text, GpioTrackChoice& choice, std::string& error) {
  choice = GpioTrackChoice{};
  if (text.empty()) return true;
  if (text[0] != ':') {
    error = "Unknown track 'gpio" + text + "' (use gpio[:CHIP[:GATE,BLUE,GOLD[:tie=MS]]])";
    return false;
  }
  std::vector<std::string> positional;
  for (const std::string& field : Split(text.substr(1), ':')) {
    if (field.rfind("tie=", 0) == 0) {
      if (!ParseTie(field.substr(4), choice.tieNs, error)) return false;
    } else {
      positional.push_back(field);
    }
  }
  if (positional.size() > 2) {
    error = "--track=gpio takes a chip, three line offsets and tie=MS, not '" + text.substr(1) + "'";
    return false;
  }
  if (!positional.empty() && !positional[0].empty()) choice.chip = positional[0];
  if (positional.size() == 2 && !positional[1].empty() && !ParseLines(positional[1], choice.lines, error)) return false;
  return true;
}

std::uint8_t GpioStatus(const std::array<bool, 3>& active) {
  std::uint8_t status = 0;
  if (active[kGpioBlue]) status |= sensor::BlueFinish;   // a car at the Blue finish
  if (!active[kGpioGate]) status |= sensor::Gate;        // the gate's switch is open: the gate is open
  if (!active[kGpioGold]) status |= sensor::GoldFinish;  // Gold reads 0 when tripped
  return status;
}

GpioTrack::GpioTrack(std::unique_ptr<GpioDevice> device, Clock& clock) : device_(std::move(device)), clock_(clock) {}

GpioTrack::~GpioTrack() {
  if (held_) device_->Release();
}

bool GpioTrack::Start(const GpioTrackChoice& choice, std::string& error) {
  choice_ = choice;
  const int openError = device_->Open(choice.chip);
  if (openError != 0) {
    error = "Cannot open the GPIO chip " + choice.chip + ": " + std::strerror(openError);
    if (openError == ENOENT || openError == ENODEV || openError == ENXIO)
      error += " (is its driver loaded? ls /dev/gpiochip* lists the chips)";
    else if (openError == EACCES || openError == EPERM)
      error += kPermissionHint;
    else if (openError == ENOTTY)
      error += " (not a GPIO chip)";
    return false;
  }
  const std::string chip = device_->ChipName();
  const unsigned count = device_->LineCount();
  GpioRequest request;
  for (std::size_t role = 0; role < 3; ++role) {
    const GpioLineChoice& line = choice.lines[role];
    if (line.offset >= count) {
      device_->Release();
      error = "The GPIO chip " + chip + " has " + std::to_string(count) + " lines: there is no line " +
              std::to_string(line.offset) + " for the " + RoleName(static_cast<int>(role));
      return false;
    }
    request.offsets[role] = line.offset;
    request.activeLow[role] = !line.inverted;
  }
  int failed = 0;
  int requestError = device_->Request(request, failed);
  if (requestError != 0 && NoEdgeEvents(requestError)) {
    request.bothEdges = false;
    requestError = device_->Request(request, failed);
  }
  if (requestError != 0) {
    const unsigned offset = choice.lines[static_cast<std::size_t>(failed)].offset;
    error =
        "Cannot request GPIO line " + std::to_string(offset) + " of " + chip + " for the " + RoleName(failed) + ": ";
    if (requestError == EBUSY) {
      const std::string holder = device_->LineHolder(offset);
      error += "it is in use by " + (holder.empty() ? std::string("another program") : "'" + holder + "'");
    } else {
      error += std::strerror(requestError);
      if (requestError == EACCES || requestError == EPERM) error += kPermissionHint;
    }
    device_->Release();
    return false;
  }
  held_ = true;
  edges_ = request.bothEdges;
  return true;
}

std::string GpioTrack::Notice() const {
  std::string text = "GPIO track " + device_->ChipName() + ", lines ";
  for (std::size_t role = 0; role < 3; ++role) {
    const GpioLineChoice& line = choice_.lines[role];
    if (role > 0) text += ',';
    text += std::to_string(line.offset);
    if (line.inverted) text += 'i';
  }
  if (edges_) return text + ": kernel edge times, tie " + Milliseconds(choice_.tieNs) + " ms";
  return text + ": no edge events, polled, clock times";
}

void GpioTrack::Forget() {
  for (auto& edges : edgesNs_) edges.clear();
  readyMark_ = 0;
  edgeSeenAt_ = valueSeenAt_ = -1;
  measured_ = false;
}

int GpioTrack::TakeEvents() {
  incoming_.clear();
  const int error = device_->ReadEvents(incoming_);
  if (error != 0) return error;
  if (phase_ != Armed && phase_ != Running) return 0;
  for (const GpioEvent& event : incoming_) {
    if (event.line < 0 || event.line > 2) continue;
    auto& edges = edgesNs_[static_cast<std::size_t>(event.line)];
    if (edges.size() >= kKeptEdges) {
      // Later edges of a heat under way can only be later than the ones that count;
      // before the start, the oldest gate edges are the ones to let go.
      if (phase_ == Running || event.line != kGpioGate) continue;
      edges.erase(edges.begin());
      if (readyMark_ > 0) --readyMark_;
    }
    edges.push_back(event.ns);
  }
  return 0;
}

void GpioTrack::SawReady() {
  // Finish edges while the track reads READY are flicker before the heat.
  edgesNs_[kGpioBlue].clear();
  edgesNs_[kGpioGold].clear();
  // Of the gate's edges only the last burst can still belong to its opening.
  auto& gate = edgesNs_[kGpioGate];
  std::size_t first = gate.empty() ? 0 : gate.size() - 1;
  while (first > 0 && gate[first] - gate[first - 1] < kBounceNs) --first;
  gate.erase(gate.begin(), gate.begin() + static_cast<std::ptrdiff_t>(first));
  readyMark_ = gate.size();
}

std::int64_t GpioTrack::GateOpening() const {
  // The first gate edge since READY was last read, or an earlier one of the same burst:
  // a read in the middle of the bounce may catch the contact closed for a moment, and
  // the car started at the first edge all the same.
  const auto& gate = edgesNs_[kGpioGate];
  if (gate.size() <= readyMark_) return -1;
  std::size_t first = readyMark_;
  while (first > 0 && gate[first] - gate[first - 1] < kBounceNs) --first;
  return gate[first];
}

std::uint8_t GpioTrack::ReadStatus() {
  std::array<bool, 3> active{};
  if (!edges_) {
    const int error = device_->ReadValues(active);
    if (error != 0) {
      trouble_ = "GPIO chip " + device_->ChipName() + " cannot be read: " + std::strerror(error);
      return kNoPower;
    }
    trouble_.clear();
    return GpioStatus(active);
  }

  // The events first: every edge taken then happened before the values are read. The
  // clock readings around the read time a heat whose edge the kernel lost.
  const std::int64_t before = clock_.MonotonicNs();
  const int eventsError = TakeEvents();
  const int valuesError = device_->ReadValues(active);
  const std::int64_t after = clock_.MonotonicNs();
  if (valuesError != 0 || eventsError != 0) {
    // A chip that stopped answering (a USB bridge pulled out) reads as no power on the
    // interface, and the status line says why; a heat under way is timed by the clock.
    trouble_ = "GPIO chip " + device_->ChipName() +
               " cannot be read: " + std::strerror(valuesError != 0 ? valuesError : eventsError);
    phase_ = Idle;
    Forget();
    if (valuesError != 0) return kNoPower;
    return GpioStatus(active);
  }
  trouble_.clear();
  const std::uint8_t values = GpioStatus(active);

  const int v = values & kSwitches;
  switch (phase_) {
    case Idle:
    case Done:
      if (v == kReady) {
        Forget();
        SawReady();
        phase_ = Armed;
        gateLo_ = before;
      }
      return values;
    case Armed:
      // While the track reads READY, every edge so far is the gate closing or its bounce.
      if (v == kReady) {
        SawReady();
        gateLo_ = before;
      } else if (v == kStart) {
        phase_ = Running;
        gateHi_ = after;
        finishLo_ = before;
      } else {
        phase_ = Idle;
        Forget();
      }
      return values;
    case Running: return Decide(values, before, after);
  }
  return values;
}

std::uint8_t GpioTrack::Decide(std::uint8_t values, std::int64_t before, std::int64_t now) {
  const bool blueValue = (values & sensor::BlueFinish) != 0;
  const bool goldValue = (values & sensor::GoldFinish) == 0;
  const std::uint8_t running = static_cast<std::uint8_t>((values & sensor::Gate) | sensor::GoldFinish);
  if (!blueValue && !goldValue) finishLo_ = before;
  const std::int64_t gate = GateOpening();
  const std::int64_t blue = gate < 0 ? -1 : Earliest(edgesNs_[kGpioBlue], gate);
  const std::int64_t gold = gate < 0 ? -1 : Earliest(edgesNs_[kGpioGold], gate);

  if (blue < 0 && gold < 0) {
    if (!blueValue && !goldValue) return values;
    // A finish line reads active but its edge, or the gate's, is not here yet: the
    // kernel delivers an edge a moment after the line reads its new level (a real
    // kernel's interrupt thread, or its simulated chip, runs later than the read), so
    // it follows soon, unless the kernel's queue dropped it.
    if (valueSeenAt_ < 0) valueSeenAt_ = now;
    if (now - valueSeenAt_ < kEventWaitNs) return running;
    // It was dropped: the heat is timed by the clock readings around the reads that
    // saw the gate open and the finish, as a polled track is, not by the end of this
    // wait.
    phase_ = Done;
    measured_ = true;
    const std::int64_t gateMid = gateLo_ + (gateHi_ - gateLo_) / 2;
    const std::int64_t finishMid = finishLo_ + (valueSeenAt_ - finishLo_) / 2;
    timing_.ns = finishMid - gateMid;
    timing_.boundNs = (gateHi_ - gateLo_ + 1) / 2 + (valueSeenAt_ - finishLo_ + 1) / 2;
    return values;
  }
  if (edgeSeenAt_ < 0) edgeSeenAt_ = now;
  const std::int64_t first = blue < 0 ? gold : gold < 0 ? blue : std::min(blue, gold);
  std::uint8_t result = 0;
  if (blue < 0 || gold < 0) {
    // The other lane may still cross within the tie window; its edge may be on its way.
    const bool otherValue = blue < 0 ? blueValue : goldValue;
    const std::int64_t wait = otherValue ? kEventWaitNs : choice_.tieNs + kTieMarginNs;
    if (now - edgeSeenAt_ < wait) return running;
  }
  const bool blueIn = blue >= 0 && (blue == first || blue - first < choice_.tieNs);
  const bool goldIn = gold >= 0 && (gold == first || gold - first < choice_.tieNs);
  result = static_cast<std::uint8_t>((values & sensor::Gate) | (blueIn ? sensor::BlueFinish : 0) |
                                     (goldIn ? 0 : sensor::GoldFinish));
  if ((blue < 0 && blueValue) || (gold < 0 && goldValue)) {
    // The other lane reads tripped but its edge was lost: whether it came within the
    // window is unknown, so the lines as they read decide, and the first edge times it.
    result = values;
  }
  phase_ = Done;
  measured_ = first > gate;
  timing_.ns = first - gate;
  timing_.boundNs = 1;  // both timestamps are the kernel's, in nanoseconds
  return result;
}

void GpioTrack::PrepareHeat() {
  // Whatever waited in the queues while nobody read them belongs to no heat.
  if (edges_) {
    incoming_.clear();
    device_->ReadEvents(incoming_);
  }
  phase_ = Idle;
  Forget();
}

bool GpioTrack::MeasuredHeat(HeatTiming& timing) {
  if (!measured_) return false;
  timing = timing_;
  return true;
}

void GpioTrack::StopHeat() {
  phase_ = Idle;
  Forget();
}

const char* GpioTrack::Trouble() { return trouble_.empty() ? nullptr : trouble_.c_str(); }

bool GpioTrack::PauseForGate(const KeyWake& keys, std::int64_t limitNs) {
  if (!edges_) {
    FineSleep(limitNs < kGateStepNs ? limitNs : kGateStepNs);
    return true;
  }
  int fds[3] = {-1, -1, -1};
  if (device_->EventDescriptors(fds) == 0) return false;
  BlockOn(keys, {fds[0], fds[1], fds[2]}, limitNs);
  return true;
}

bool GpioTrack::GateEdge(std::int64_t& ns, std::int64_t& boundNs) {
  if (!edges_ || phase_ != Running) return false;
  const std::int64_t gate = GateOpening();
  // The kernel's timestamp, when it lies where the reads place the opening (the same
  // clock, as it is on every current kernel).
  if (gate < gateLo_ || gate > gateHi_) return false;
  ns = gate;
  boundNs = 0;
  return true;
}

}  // namespace slop
