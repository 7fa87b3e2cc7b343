// The script track: a virtual track whose every read moves a virtual clock on, so
// that heats, calibrations and fault states replay exactly.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "platform/track/tracks_script.h"
#include "platform/track/tracks_wait.h"

namespace slop {

namespace {

// A decimal number of units with up to `digits` decimals, as whole small units
// (seconds with 9 gives nanoseconds). Exact, so "2.345" is 2'345'000'000 ns.
bool ParseDecimal(const std::string& text, int digits, std::int64_t& out) {
  std::int64_t whole = 0, frac = 0;
  int fracDigits = 0;
  std::size_t i = 0;
  bool any = false;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    if (whole > 1'000'000) return false;
    whole = whole * 10 + (text[i] - '0');
    any = true;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
      if (fracDigits == digits) return false;
      frac = frac * 10 + (text[i] - '0');
      ++fracDigits;
      any = true;
    }
  }
  if (!any || i != text.size()) return false;
  std::int64_t scale = 1;
  for (int d = 0; d < digits; ++d) scale *= 10;
  for (int d = fracDigits; d < digits; ++d) frac *= 10;
  out = whole * scale + frac;
  return true;
}

bool ParseCount(const std::string& text, std::int64_t& out) {
  if (text.empty() || text.size() > 12) return false;
  out = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

bool ParseByte(const std::string& text, std::uint8_t& out) {
  if (text.size() < 3 || text.size() > 4 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
  int value = 0;
  for (std::size_t i = 2; i < text.size(); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    if (std::isdigit(static_cast<unsigned char>(c)))
      value = value * 16 + (c - '0');
    else if (c >= 'a' && c <= 'f')
      value = value * 16 + (c - 'a' + 10);
    else
      return false;
  }
  out = static_cast<std::uint8_t>(value);
  return true;
}

// HH:MM:SS or HH:MM:SS.hh as seconds since midnight.
bool ParseTimeOfDay(const std::string& text, double& out) {
  if (text.size() < 8 || text[2] != ':' || text[5] != ':') return false;
  std::int64_t h, m, cs;
  if (!ParseCount(text.substr(0, 2), h) || !ParseCount(text.substr(3, 2), m)) return false;
  const std::string secs = text.substr(6);
  if (secs.size() != 2 && (secs.size() != 5 || secs[2] != '.')) return false;
  if (!ParseDecimal(secs, 2, cs)) return false;
  if (h > 23 || m > 59 || cs >= 6000) return false;
  out = static_cast<double>(h * 3600 + m * 60) + static_cast<double>(cs) / 100.0;
  return true;
}

constexpr std::int64_t kMaxHeatNs = 3600LL * 1'000'000'000;

}  // namespace

bool ParseTrackScript(const std::string& text, std::vector<ScriptStep>& steps, std::string& error) {
  steps.clear();
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    const auto hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;

    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(number) + ": " + why;
      return false;
    };
    ScriptStep step;
    const std::string& head = w[0];
    if (head == "B" || head == "G" || head == "T") {
      if (w.size() != 2) return fail("a heat is the lane (B, G or T) and its time in seconds");
      step.kind = ScriptStep::Heat;
      step.lane = head[0];
      if (!ParseDecimal(w[1], 9, step.ns) || step.ns <= 0 || step.ns > kMaxHeatNs)
        return fail("heat time '" + w[1] + "' is not a number of seconds above 0");
    } else if (head == "status") {
      if (w.size() != 3) return fail("status needs a byte (0xNN) and a number of reads");
      step.kind = ScriptStep::Status;
      if (!ParseByte(w[1], step.status)) return fail("status byte '" + w[1] + "' is not 0xNN");
      if (!ParseCount(w[2], step.reads) || step.reads < 1)
        return fail("number of reads '" + w[2] + "' is not a whole number above 0");
    } else if (head == "quantum") {
      if (w.size() != 2) return fail("quantum needs the milliseconds of one read");
      step.kind = ScriptStep::Quantum;
      if (!ParseDecimal(w[1], 6, step.ns) || step.ns <= 0 || step.ns > 1'000'000'000)
        return fail("quantum '" + w[1] + "' is not a number of milliseconds above 0");
    } else if (head == "bound") {
      if (w.size() != 2) return fail("bound needs the milliseconds of the heats' error bound");
      step.kind = ScriptStep::Bound;
      if (!ParseDecimal(w[1], 6, step.ns) || step.ns > 1'000'000'000)
        return fail("bound '" + w[1] + "' is not a number of milliseconds from 0 to 1000");
    } else if (head == "clock") {
      if (w.size() != 2) return fail("clock needs a time of day HH:MM:SS.hh");
      step.kind = ScriptStep::SetClock;
      if (!ParseTimeOfDay(w[1], step.seconds)) return fail("clock '" + w[1] + "' is not a time of day HH:MM:SS.hh");
    } else {
      return fail("unknown line '" + head + "'");
    }
    steps.push_back(step);
  }
  return true;
}

bool ScriptTrack::MeasuredHeat(HeatTiming& timing) {
  if (!measured_) return false;
  timing = last_;
  measured_ = false;
  return true;
}

bool ScriptTrack::PauseForGate(const KeyWake& keys, std::int64_t limitNs) {
  if (phase_ == Holding && (current_.status & sensor::Switches) == sensor::Ready && holdLeft_ > 1) {
    // The reads in between would all see READY: the time passes without them.
    clock_.now += (holdLeft_ - 1) * quantum_;
    holdLeft_ = 1;
    return true;
  }
  if (!Waiting()) return false;
  // Nothing left to play: the track stays ready until the operator acts.
  BlockOn(keys, {}, limitNs);
  return true;
}

bool ScriptTrack::GateEdge(std::int64_t& ns, std::int64_t& boundNs) {
  if (phase_ != Running || gateAt_ != clock_.now) return false;
  ns = gateAt_;
  boundNs = 0;
  return true;
}

void ScriptTrack::StopHeat() {
  if (phase_ == Running) phase_ = Idle;
  measured_ = false;
}

double VirtualClock::SecondsSinceMidnight() {
  const double t = midnightAtZero + static_cast<double>(now) / 1e9;
  const double day = std::fmod(t, 86400.0);
  return day < 0 ? day + 86400.0 : day;
}

ScriptTrack::ScriptTrack(std::vector<ScriptStep> steps, double startTimeOfDay) : steps_(std::move(steps)) {
  clock_.midnightAtZero = startTimeOfDay;
}

void ScriptTrack::Advance() {
  while (next_ < steps_.size()) {
    const ScriptStep& s = steps_[next_++];
    switch (s.kind) {
      case ScriptStep::Quantum: quantum_ = s.ns; break;
      case ScriptStep::Bound: bound_ = s.ns; break;
      case ScriptStep::SetClock: clock_.midnightAtZero = s.seconds - static_cast<double>(clock_.now) / 1e9; break;
      case ScriptStep::Status:
        current_ = s;
        holdLeft_ = s.reads;
        phase_ = Holding;
        return;
      case ScriptStep::Heat:
        current_ = s;
        phase_ = Ready;
        return;
    }
  }
}

bool ScriptTrack::Waiting() const {
  if (phase_ != Idle) return false;
  for (std::size_t i = next_; i < steps_.size(); ++i)
    if (steps_[i].kind == ScriptStep::Status || steps_[i].kind == ScriptStep::Heat) return false;
  return true;
}

std::uint8_t ScriptTrack::ReadStatus() {
  if (phase_ == Idle) Advance();
  clock_.now += quantum_;
  switch (phase_) {
    case Idle: return sensor::Ready;
    case Holding:
      if (--holdLeft_ == 0) phase_ = Idle;
      return current_.status;
    case Ready: phase_ = Gate; return sensor::Ready;
    case Gate:
      phase_ = Running;
      gateAt_ = clock_.now;
      finishAt_ = clock_.now + current_.ns;
      measured_ = false;
      return sensor::Started;
    case Running:
      if (clock_.now < finishAt_) return sensor::Started;
      phase_ = Idle;
      last_ = {current_.ns, bound_};
      measured_ = true;
      // The gate still open and the lane's finish tripped.
      return current_.lane == 'B' ? sensor::BlueWon : current_.lane == 'G' ? sensor::GoldWon : sensor::BothWon;
  }
  return sensor::Ready;
}

}  // namespace slop
