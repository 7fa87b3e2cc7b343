// The timer's lines read as messages, and the --timer option.
#include <cctype>
#include <charconv>
#include <sstream>

#include "platform/track/timerlines.h"

namespace slop {

namespace {

constexpr int kMaxLane = 99;
constexpr int kMaxSeconds = 99999;
constexpr int kMaxDecimals = 9;
// No heat lasts this long (the heat loops stop one at 100 seconds): a lane time from
// here up is line noise, not a finish.
constexpr std::int64_t kMaxLaneNs = 100'000'000'000;

bool AllDigits(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!std::isdigit(c)) return false;
  return true;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string w;
  while (in >> w) words.push_back(w);
  return words;
}

}  // namespace

bool ParseTimerTime(const std::string& text, std::int64_t& ns, std::int64_t& boundNs) {
  const auto dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? std::string() : text.substr(dot + 1);
  if (!AllDigits(whole) || whole.size() > 5) return false;
  if (dot != std::string::npos && (!AllDigits(fraction) || fraction.size() > kMaxDecimals)) return false;
  int seconds = 0;
  std::from_chars(whole.data(), whole.data() + whole.size(), seconds);
  if (seconds > kMaxSeconds) return false;
  // The digits after the point, exactly: no floating point between the timer and the
  // millisecond the screen shows.
  std::int64_t unit = 1'000'000'000;
  std::int64_t part = 0;
  for (char c : fraction) {
    unit /= 10;
    part += (c - '0') * unit;
  }
  ns = static_cast<std::int64_t>(seconds) * 1'000'000'000 + part;
  boundNs = unit / 2;
  return true;
}

bool ParseTimerLine(const std::string& line, TimerMessage& out) {
  const std::vector<std::string> words = Words(line);
  out = TimerMessage{};
  if (words.size() == 1) {
    const std::string& w = words[0];
    if (w == "B")
      out.kind = TimerMessage::Start;
    else if (w == "E")
      out.kind = TimerMessage::End;
    else if (w == "Gc")
      out.kind = TimerMessage::GateClosed;
    else if (w == "Go")
      out.kind = TimerMessage::GateOpen;
    else
      return false;
    return true;
  }
  // Lane and time pairs: one in the basic form, as many as lanes in the one-line form.
  if (words.empty() || words.size() % 2 != 0) return false;
  out.kind = TimerMessage::Lanes;
  for (std::size_t i = 0; i < words.size(); i += 2) {
    LaneTime t;
    if (!AllDigits(words[i]) || words[i].size() > 2) return false;
    std::from_chars(words[i].data(), words[i].data() + words[i].size(), t.lane);
    if (t.lane < 1 || t.lane > kMaxLane) return false;
    // A time that is no number, or none a heat can have, is no finish for its lane;
    // the rest of the line still counts.
    if (!ParseTimerTime(words[i + 1], t.ns, t.boundNs) || t.ns >= kMaxLaneNs) {
      t.ns = t.boundNs = 0;
      out.unreadableTimes = true;
    }
    for (const LaneTime& earlier : out.lanes)
      if (earlier.lane == t.lane) return false;  // one lane twice: not a result
    out.lanes.push_back(t);
  }
  return true;
}

void TimerLineReader::Feed(const char* bytes, std::size_t size, std::vector<TimerMessage>& out) {
  for (std::size_t i = 0; i < size; ++i) {
    const unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r' || c == '\n') {
      EndLine(out);
      continue;
    }
    const bool printable = c == '\t' || (c >= 0x20 && c < 0x7F);
    if (!printable && line_.find_first_not_of(" \t") == std::string::npos) continue;
    if (line_.size() >= kMaxLine) {
      overlong_ = true;
      continue;
    }
    line_ += static_cast<char>(c);
  }
}

void TimerLineReader::EndLine(std::vector<TimerMessage>& out) {
  const bool blank = line_.find_first_not_of(" \t") == std::string::npos;
  TimerMessage m;
  if (overlong_ || (!blank && !ParseTimerLine(line_, m))) {
    ++unparsed;
  } else if (!blank) {
    if (m.unreadableTimes) ++unparsed;
    out.push_back(std::move(m));
  }
  Clear();
}

void TimerLineReader::Clear() {
  line_.clear();
  overlong_ = false;
}

bool ParseTimerSettings(const std::string& text, TimerSettings& out, std::string& error) {
  TimerSettings s;
  bool formatGiven = false;
  std::size_t from = 0;
  const auto refuse = [&error](const std::string& why) {
    error = "--timer: " + why + " (use FORMAT[,OPTION...]: FORMAT basic or line, OPTIONs baud=N, reverse, nogate)";
    return false;
  };
  if (text.empty()) return refuse("needs a format");
  for (;;) {
    const auto comma = text.find(',', from);
    const std::string word = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    if (word == "basic" || word == "line") {
      if (formatGiven) return refuse("two formats given");
      formatGiven = true;
      s.format = word == "basic" ? TimerSettings::Basic : TimerSettings::Line;
    } else if (word == "reverse") {
      s.reverse = true;
    } else if (word == "nogate") {
      s.nogate = true;
    } else if (word.rfind("baud=", 0) == 0) {
      const std::string n = word.substr(5);
      static constexpr int kRates[] = {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};
      int baud = 0;
      const auto [end, ec] = std::from_chars(n.data(), n.data() + n.size(), baud);
      bool known = false;
      for (int r : kRates) known = known || (ec == std::errc() && end == n.data() + n.size() && r == baud);
      if (!known)
        return refuse("baud must be 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200 or 230400, not '" + n + "'");
      s.baud = baud;
    } else {
      return refuse("unknown word '" + word + "'");
    }
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  out = s;
  return true;
}

}  // namespace slop
