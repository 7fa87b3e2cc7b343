// The live state file: its text form, written and read.
#include "model/livestate.h"

#include <charconv>
#include <string_view>

#include "platform/files/files.h"

namespace slop {

namespace {

constexpr std::string_view kHeading = "slopster-now 1";
// Far more than any state needs: a longer file is not ours.
constexpr std::size_t kMaxBytes = 16384;
constexpr int kMaxGroups = 25, kMaxHeats = 50;

const char* ShowsWord(LiveShows s) {
  switch (s) {
    case LiveShows::Gate: return "gate";
    case LiveShows::Record: return "record";
    case LiveShows::Result: return "result";
    case LiveShows::Tie: return "tie";
    case LiveShows::Place: return "place";
    case LiveShows::Ended: break;
  }
  return "ended";
}

std::optional<LiveShows> ShowsOf(std::string_view w) {
  for (LiveShows s :
       {LiveShows::Gate, LiveShows::Record, LiveShows::Result, LiveShows::Tie, LiveShows::Place, LiveShows::Ended})
    if (w == ShowsWord(s)) return s;
  return std::nullopt;
}

// Reads a whole decimal number from the front of `text` up to a blank or the end, and
// moves `text` past it and one blank.
template <typename N>
bool TakeNumber(std::string_view& text, N& out) {
  const auto end = text.find(' ');
  const std::string_view digits = text.substr(0, end);
  if (digits.empty() || digits.front() == '-' || digits.front() == '+') return false;
  const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
  if (ec != std::errc() || p != digits.data() + digits.size()) return false;
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  return true;
}

bool InRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

}  // namespace

std::string FormatLiveState(const LiveState& s) {
  std::string out(kHeading);
  out += '\n';
  auto line = [&](std::string_view key, const std::string& value) {
    out.append(key);
    out += ' ';
    // A line break inside a value would end the line early; names never hold one.
    for (char c : value) out += c == '\n' || c == '\r' ? ' ' : c;
    out += '\n';
  };
  line("writer", std::to_string(s.writer.pid) + " " + std::to_string(s.writer.started));
  line("shows", ShowsWord(s.shows));
  if (s.shows != LiveShows::Ended) line("group", std::to_string(s.group) + " " + s.groupName);
  if (s.shows != LiveShows::Ended && s.shows != LiveShows::Place) line("heat", std::to_string(s.heat) + " " + s.label);
  if (s.shows == LiveShows::Gate || s.shows == LiveShows::Result || s.shows == LiveShows::Tie) {
    line("blue", s.blue);
    line("gold", s.gold);
  }
  if (s.shows == LiveShows::Record) {
    line("first", s.first);
    line("second", s.second);
  }
  if (s.rerun && s.shows != LiveShows::Ended && s.shows != LiveShows::Place) out += "rerun\n";
  if (s.prior && s.shows == LiveShows::Result)
    line("prior", std::to_string(s.prior->device) + " " + std::to_string(s.prior->inode));
  if (s.shows == LiveShows::Place) line("place", std::to_string(s.place) + " " + s.placed);
  if (s.shows == LiveShows::Result && !s.note.empty()) line("note", s.note);
  if (s.last) {
    const LiveResult& r = *s.last;
    line("last", std::to_string(r.group) + " " + std::to_string(r.heat) + " " + r.label);
    line("last-lane", std::string(1, r.lane));
    line("last-winner", r.winner);
    line("last-loser", r.loser);
    line("last-time", r.time);
    line("last-speed", r.speed);
  }
  for (const auto& [g, p] : s.announced) line("announced", std::to_string(g) + " " + std::to_string(p));
  out += "end\n";
  return out;
}

std::optional<LiveState> ParseLiveState(const std::string& bytes) {
  if (bytes.size() > kMaxBytes) return std::nullopt;
  LiveState s;
  std::string_view rest = bytes;
  bool heading = false, writer = false, shows = false, group = false, heat = false, place = false, ended = false;
  while (!rest.empty()) {
    const auto eol = rest.find('\n');
    if (eol == std::string_view::npos) return std::nullopt;  // a file must end its lines
    const std::string_view ln = rest.substr(0, eol);
    rest.remove_prefix(eol + 1);
    if (ended) return std::nullopt;  // nothing follows "end"
    if (!heading) {
      if (ln != kHeading) return std::nullopt;
      heading = true;
      continue;
    }
    if (ln == "end") {
      ended = true;
      continue;
    }
    if (ln == "rerun") {
      s.rerun = true;
      continue;
    }
    const auto blank = ln.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    const std::string_view key = ln.substr(0, blank);
    std::string_view value = ln.substr(blank + 1);
    if (key == "writer") {
      if (!TakeNumber(value, s.writer.pid) || !TakeNumber(value, s.writer.started) || !value.empty())
        return std::nullopt;
      writer = s.writer.pid > 0;
    } else if (key == "shows") {
      const auto w = ShowsOf(value);
      if (!w) return std::nullopt;
      s.shows = *w;
      shows = true;
    } else if (key == "group") {
      if (!TakeNumber(value, s.group) || !InRange(s.group, 1, kMaxGroups)) return std::nullopt;
      s.groupName = value;
      group = true;
    } else if (key == "heat") {
      if (!TakeNumber(value, s.heat) || !InRange(s.heat, 1, kMaxHeats) || value.empty()) return std::nullopt;
      s.label = value;
      heat = true;
    } else if (key == "blue") {
      s.blue = value;
    } else if (key == "gold") {
      s.gold = value;
    } else if (key == "first") {
      s.first = value;
    } else if (key == "second") {
      s.second = value;
    } else if (key == "prior") {
      FileIdentity id;
      if (!TakeNumber(value, id.device) || !TakeNumber(value, id.inode) || !value.empty()) return std::nullopt;
      s.prior = id;
    } else if (key == "place") {
      if (!TakeNumber(value, s.place) || !InRange(s.place, 1, 3)) return std::nullopt;
      s.placed = value;
      place = true;
    } else if (key == "last") {
      LiveResult r;
      if (!TakeNumber(value, r.group) || !InRange(r.group, 1, kMaxGroups) || !TakeNumber(value, r.heat) ||
          !InRange(r.heat, 1, kMaxHeats) || value.empty())
        return std::nullopt;
      r.label = value;
      s.last = r;
    } else if (key.rfind("last-", 0) == 0) {
      if (!s.last) return std::nullopt;
      LiveResult& r = *s.last;
      if (key == "last-lane") {
        if (value != "B" && value != "G" && value != "T") return std::nullopt;
        r.lane = value.front();
      } else if (key == "last-winner") {
        r.winner = value;
      } else if (key == "last-loser") {
        r.loser = value;
      } else if (key == "last-time") {
        r.time = value;
      } else if (key == "last-speed") {
        r.speed = value;
      }
      // Other last- keys belong to a later version of the form: skipped.
    } else if (key == "note") {
      s.note = value;
    } else if (key == "announced") {
      int g = 0, p = 0;
      if (!TakeNumber(value, g) || !TakeNumber(value, p) || !value.empty() || !InRange(g, 1, kMaxGroups) ||
          !InRange(p, 1, 3))
        return std::nullopt;
      s.announced.emplace_back(g, p);
    }
    // Any other key belongs to a later version of the form and is skipped.
  }
  if (!heading || !ended || !writer || !shows) return std::nullopt;
  // Each screen names what it is about.
  switch (s.shows) {
    case LiveShows::Gate:
    case LiveShows::Record:
    case LiveShows::Result:
    case LiveShows::Tie:
      if (!group || !heat) return std::nullopt;
      break;
    case LiveShows::Place:
      if (!group || !place) return std::nullopt;
      break;
    case LiveShows::Ended: break;
  }
  return s;
}

std::string LiveStatePath(const std::string& dataDir) { return dataDir + "/" + kLiveStateFileName; }

int WriteLiveState(const std::string& dataDir, const LiveState& state) {
  return ReplaceFile(LiveStatePath(dataDir), FormatLiveState(state));
}

std::optional<LiveState> ReadLastLiveState(const std::string& dataDir) {
  std::string bytes;
  if (ReadWholeFile(LiveStatePath(dataDir), bytes, kMaxBytes + 1) != 0) return std::nullopt;
  return ParseLiveState(bytes);
}

std::optional<LiveState> ReadLiveState(const std::string& dataDir) {
  auto state = ReadLastLiveState(dataDir);
  if (!state || !ProcessRuns(state->writer)) return std::nullopt;
  return state;
}

}  // namespace slop
