#include "platform/files/filemoves.h"

#include <cerrno>
#include <cstdio>
#include <set>
#include <string_view>

#include "platform/files/files.h"

namespace slop {

namespace {

constexpr std::string_view kJournalHeading = "slopster move journal 1";
constexpr std::string_view kParkPrefix = ".~slopster~move-";
constexpr std::string_view kParkSuffix = ".#";

// One move as the journal keeps it: the file is known by its identity, so that a
// start after a crash can tell, for every name, which file it holds now.
struct PlannedMove {
  std::size_t index = 0;       // in the caller's list
  std::string from, park, to;  // park is empty for a move that goes straight
  FileIdentity id;
};

bool Has(Directory& d, const std::string& name) {
  FileIdentity id;
  return d.Identity(name, id);
}

bool Holds(Directory& d, const std::string& name, const FileIdentity& id) {
  FileIdentity there;
  return d.Identity(name, there) && there == id;
}

enum class Where { Gone, From, Park, To };

// Where the file of a move is now. A crash inside a rename done as link and unlink
// can leave it under two names: the one furthest along is kept, the other removed.
Where Locate(Directory& d, const PlannedMove& m) {
  Where where = Where::Gone;
  if (Holds(d, m.to, m.id))
    where = Where::To;
  else if (!m.park.empty() && Holds(d, m.park, m.id))
    where = Where::Park;
  else if (Holds(d, m.from, m.id))
    where = Where::From;
  if (where == Where::To || where == Where::Park) {
    if (Holds(d, m.from, m.id)) d.Remove(m.from);
    if (where == Where::To && !m.park.empty() && Holds(d, m.park, m.id)) d.Remove(m.park);
  }
  return where;
}

// Takes every move from wherever it stands now to its end: the same walk for a step
// just begun and for one a crash cut off, since every rename of it is done at most once.
void Execute(Directory& d, const std::vector<PlannedMove>& plan, MoveReport& report) {
  auto settle = [&](const PlannedMove& m, int err) {
    MoveOutcome& out = report.outcome[m.index];
    if (err == 0)
      out = MoveOutcome::Moved;
    else if (err == EEXIST)
      out = MoveOutcome::Taken;
    else {
      out = MoveOutcome::Failed;
      if (report.error == 0) report.error = err;
    }
  };
  // Straight moves, and the others out of the way, so that every new name is free
  // when it is taken.
  for (const PlannedMove& m : plan) {
    switch (Locate(d, m)) {
      case Where::From:
        if (m.park.empty())
          settle(m, d.Rename(m.from, m.to));
        else if (const int err = d.Rename(m.from, m.park); err != 0)
          settle(m, err);
        break;
      case Where::To: settle(m, 0); break;
      case Where::Gone: report.outcome[m.index] = MoveOutcome::Missing; break;
      case Where::Park: break;
    }
  }
  for (const PlannedMove& m : plan) {
    if (m.park.empty() || Locate(d, m) != Where::Park) continue;
    const int err = d.Rename(m.park, m.to);
    settle(m, err);
    if (err != 0) d.Rename(m.park, m.from);
  }
}

// --- the journal's text: names in hex, so that no byte of a name can break a line ---

std::string Hex(const std::string& s) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : s) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out.empty() ? "-" : out;
}

bool Unhex(std::string_view s, std::string& out) {
  out.clear();
  if (s == "-") return true;
  if (s.empty() || s.size() % 2 != 0) return false;
  auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < s.size(); i += 2) {
    const int hi = value(s[i]), lo = value(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

std::string JournalText(const std::vector<PlannedMove>& plan, const ReplacedFile* alongWith) {
  std::string text = std::string(kJournalHeading) + "\n";
  if (alongWith)
    text += "replace " + Hex(alongWith->name) + " " + std::to_string(alongWith->contents.size()) + "\n" +
            alongWith->contents + "\n";
  for (const PlannedMove& m : plan)
    text += "move " + Hex(m.from) + " " + Hex(m.park) + " " + Hex(m.to) + " " +
            std::to_string(static_cast<unsigned long long>(m.id.device)) + " " +
            std::to_string(static_cast<unsigned long long>(m.id.inode)) + "\n";
  return text + "end\n";
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  while (pos < line.size()) {
    const std::size_t end = std::min(line.find(' ', pos), line.size());
    words.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  return words;
}

bool Number(std::string_view s, unsigned long long& n) {
  if (s.empty() || s.size() > 20) return false;
  n = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned long long>(c - '0');
  }
  return true;
}

bool PlainName(const std::string& name) { return !name.empty() && name.find('/') == std::string::npos; }

// ".~slopster~move-N.#", as MoveFiles makes them.
bool ParkName(const std::string& name) {
  const std::string_view n(name);
  if (n.size() <= kParkPrefix.size() + kParkSuffix.size() || n.substr(0, kParkPrefix.size()) != kParkPrefix ||
      n.substr(n.size() - kParkSuffix.size()) != kParkSuffix)
    return false;
  const std::string_view digits = n.substr(kParkPrefix.size(), n.size() - kParkPrefix.size() - kParkSuffix.size());
  return digits.size() <= 9 && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

bool ParseJournal(std::string_view text, const JournalRules& rules, std::vector<PlannedMove>& plan, bool& replaces,
                  ReplacedFile& file) {
  plan.clear();
  replaces = false;
  std::size_t pos = 0;
  auto nextLine = [&](std::string_view& line) {
    const std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) return false;
    line = text.substr(pos, end - pos);
    pos = end + 1;
    return true;
  };
  std::string_view line;
  if (!nextLine(line) || line != kJournalHeading) return false;
  while (nextLine(line)) {
    const std::vector<std::string_view> w = Words(line);
    if (w.size() == 1 && w[0] == "end") return pos == text.size();
    unsigned long long n = 0, dev = 0, ino = 0;
    if (w.size() == 3 && w[0] == "replace" && !replaces && plan.empty()) {
      if (!Unhex(w[1], file.name) || !PlainName(file.name) || !rules.mayReplace(file.name) || !Number(w[2], n) ||
          n > text.size() - pos)
        return false;
      file.contents = std::string(text.substr(pos, static_cast<std::size_t>(n)));
      pos += static_cast<std::size_t>(n);
      if (pos >= text.size() || text[pos] != '\n') return false;
      ++pos;
      replaces = true;
      continue;
    }
    PlannedMove m;
    if (w.size() != 6 || w[0] != "move" || !Unhex(w[1], m.from) || !Unhex(w[2], m.park) || !Unhex(w[3], m.to) ||
        !PlainName(m.from) || !PlainName(m.to) || !rules.mayMove(m.from) || !rules.mayMove(m.to) ||
        (!m.park.empty() && !ParkName(m.park)) || !Number(w[4], dev) || !Number(w[5], ino))
      return false;
    m.id = {static_cast<dev_t>(dev), static_cast<ino_t>(ino)};
    m.index = plan.size();
    plan.push_back(std::move(m));
  }
  return false;  // no end line: not a journal we wrote whole
}

std::string Path(const std::string& dir, const std::string& name) { return dir + "/" + name; }

// Ends the step: the moves durable first, then the journal gone.
int CloseJournal(Directory& d) {
  d.Sync();
  const int err = d.Remove(kMoveJournalName);
  if (err != 0 && err != ENOENT) return err;
  return d.Sync();
}

}  // namespace

MoveReport MoveFiles(const std::string& dir, const std::vector<FileMove>& moves, const ReplacedFile* alongWith) {
  MoveReport report;
  report.outcome.assign(moves.size(), MoveOutcome::Missing);
  auto replaceAlone = [&] {
    if (alongWith) report.replaceError = ReplaceFile(Path(dir, alongWith->name), alongWith->contents);
    return report;
  };
  if (moves.empty()) return replaceAlone();
  Directory d;
  if (const int err = d.Open(dir); err != 0) {
    report.error = err;
    report.outcome.assign(moves.size(), MoveOutcome::Failed);
    return replaceAlone();
  }

  // Which moves there are: a file under its old name, whose new name is free or being
  // left by another move of the set. A move held back frees nothing, so the others
  // are looked at again until no more are held back.
  std::vector<bool> go(moves.size(), false);
  for (std::size_t i = 0; i < moves.size(); ++i) go[i] = moves[i].from != moves[i].to && Has(d, moves[i].from);
  for (bool changed = true; changed;) {
    changed = false;
    std::set<std::string> leaving;
    for (std::size_t i = 0; i < moves.size(); ++i)
      if (go[i]) leaving.insert(moves[i].from);
    for (std::size_t i = 0; i < moves.size(); ++i)
      if (go[i] && Has(d, moves[i].to) && !leaving.count(moves[i].to)) {
        report.outcome[i] = MoveOutcome::Taken;
        go[i] = false;
        changed = true;
      }
  }
  std::set<std::string> leaving, parks;
  for (std::size_t i = 0; i < moves.size(); ++i)
    if (go[i]) leaving.insert(moves[i].from);
  std::vector<PlannedMove> plan;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (!go[i]) continue;
    PlannedMove m{i, moves[i].from, "", moves[i].to, {}};
    if (!d.Identity(m.from, m.id)) continue;  // gone since it was looked at: Missing
    if (leaving.count(m.to)) {
      for (int n = 0; m.park.empty() || Has(d, m.park) || parks.count(m.park); ++n)
        m.park = std::string(kParkPrefix) + std::to_string(n) + std::string(kParkSuffix);
      parks.insert(m.park);
    }
    plan.push_back(std::move(m));
  }
  if (plan.empty()) return replaceAlone();

  auto refuse = [&](int err) {
    report.error = err;
    for (const PlannedMove& m : plan) report.outcome[m.index] = MoveOutcome::Failed;
    if (alongWith) report.replaceError = err;
    return report;
  };
  // A journal already there is the only record of a step that could not be finished:
  // replacing it would strand whatever that step had parked, for good.
  if (d.KindOf(kMoveJournalName) != FileKind::None) {
    report.journalStands = true;
    return refuse(EEXIST);
  }
  const std::string journal = JournalText(plan, alongWith);
  if (journal.size() > kLongestJournal) return refuse(EFBIG);  // the next start would not take it
  if (const int err = ReplaceFile(Path(dir, kMoveJournalName), journal); err != 0) return refuse(err);
  if (alongWith) {
    if (const int err = ReplaceFile(Path(dir, alongWith->name), alongWith->contents); err != 0) {
      // Nothing has moved yet: the step is given up whole.
      report.replaceError = err;
      for (const PlannedMove& m : plan) report.outcome[m.index] = MoveOutcome::Failed;
      if (report.error == 0) report.error = err;
      CloseJournal(d);
      return report;
    }
  }
  Execute(d, plan, report);
  if (const int err = CloseJournal(d); err != 0 && report.error == 0) report.error = err;
  return report;
}

RecoveryReport FinishInterruptedMoves(const std::string& dir, const JournalRules& rules) {
  RecoveryReport result;
  const std::string journalPath = Path(dir, kMoveJournalName);
  std::string text;
  // Never more than a journal can hold: a huge file of that name is not read whole.
  const int readErr = ReadWholeFile(journalPath, text, kLongestJournal + 1);
  if (readErr == ENOENT || readErr == ENOTDIR) return result;
  result.found = true;
  if (readErr == kNotOrdinaryFile || readErr == EISDIR) {
    // A link, a FIFO or a directory: MoveFiles writes none of them.
    result.foreign = true;
    result.problem = kMoveJournalName + std::string(" is not a journal of this program");
    return result;
  }
  if (readErr != 0) {
    result.problem = kMoveJournalName + std::string(" could not be read: ") + FileErrorText(readErr);
    return result;
  }
  if (text.size() > kLongestJournal) {
    result.foreign = true;
    result.problem = kMoveJournalName + std::string(" is too large to be a journal");
    return result;
  }
  std::vector<PlannedMove> plan;
  bool replaces = false;
  ReplacedFile file;
  if (!ParseJournal(text, rules, plan, replaces, file)) {
    result.foreign = true;
    result.problem = kMoveJournalName + std::string(" is not a journal of this program");
    return result;
  }
  Directory d;
  if (const int err = d.Open(dir); err != 0) {
    result.problem = FileErrorText(err);
    return result;
  }
  if (replaces) {
    std::string now;
    if (ReadWholeFile(Path(dir, file.name), now) != 0 || now != file.contents)
      if (const int err = ReplaceFile(Path(dir, file.name), file.contents); err != 0) {
        result.problem = file.name + " could not be written: " + FileErrorText(err);
        return result;
      }
  }
  MoveReport report;
  report.outcome.assign(plan.size(), MoveOutcome::Missing);
  Execute(d, plan, report);
  for (MoveOutcome o : report.outcome) {
    if (o == MoveOutcome::Moved) ++result.moved;
    if (o == MoveOutcome::Taken || o == MoveOutcome::Failed) ++result.notMoved;
  }
  if (report.error != 0) {
    // The journal stays, so that the next start tries again.
    result.problem = "a file could not be moved: " + FileErrorText(report.error);
    return result;
  }
  if (const int err = CloseJournal(d); err != 0) {
    result.problem = kMoveJournalName + std::string(" could not be removed: ") + FileErrorText(err);
    return result;
  }
  result.finished = true;
  return result;
}

bool JournalStands(const std::string& dir) {
  FileKind kind = FileKind::None;
  return FileKindAt(Path(dir, kMoveJournalName), kind, false) == 0 && kind != FileKind::None;
}

}  // namespace slop
