#include "model/heatrecord.h"

#include <cerrno>

#include "platform/files/files.h"

namespace slop {

std::string HeatLabel(const Field8& groupName, int heat) {
  std::string digits = "0" + std::to_string(heat);
  std::string label = FieldText(groupName) + ".#" + digits.substr(digits.size() - 2);
  for (char& c : label)
    if (c == ' ') c = '_';
  return label;
}

std::string KeptAsideName(const std::string& recordName, int n) {
  return recordName + ".kept" + (n <= 1 ? "" : std::to_string(n));
}

bool IsKeptAsideName(const std::string& name) {
  const std::size_t dot = name.rfind(".kept");
  if (dot == std::string::npos || !IsGroupHeatRecordName(name.substr(0, dot))) return false;
  const std::string n = name.substr(dot + 5);
  if (n.empty()) return true;
  // ".kept2" to ".kept99", as KeptAsideName writes them.
  return n.size() <= 2 && n[0] >= '1' && n[0] <= '9' && n.find_first_not_of("0123456789") == std::string::npos &&
         n != "1";
}

std::string HeatRecordPath(const DerbyData& d, int group, int heat) {
  std::string dir = d.DataDir;
  for (char& c : dir)
    if (c == ' ') c = '_';
  return dir + "/" + HeatRecordName(d.GroupName(group), heat);
}

HeatRecord ParseHeatRecord(const std::string& bytes) {
  HeatRecord r;
  std::size_t pos = 0;
  for (int i = 0; i < kRecordLines && pos < bytes.size(); ++i) {
    std::size_t end = bytes.find('\n', pos);
    const std::size_t next = end == std::string::npos ? bytes.size() : end + 1;
    if (end == std::string::npos) end = bytes.size();
    std::string text = bytes.substr(pos, end - pos);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    r.line[static_cast<std::size_t>(i)] = std::move(text);
    pos = next;
  }
  return r;
}

std::string FormatHeatRecord(const HeatRecord& record) {
  std::string out;
  for (const auto& l : record.line) out += l + "\r\n";
  return out;
}

RecordState ReadHeatRecord(const std::string& path, HeatRecord& record, int& error) {
  record = HeatRecord{};
  error = 0;
  // A record is six short lines; anything far longer is not ours to hold in memory.
  // Opened without following a link and without blocking, and read only when it is an
  // ordinary file: whatever else stands there is no record.
  std::string bytes;
  if (const int err = ReadWholeFile(path, bytes, 64 * 1024 + 1); err != 0) {
    if (err == ENOENT || err == ENOTDIR) return RecordState::Missing;
    if (err == kNotOrdinaryFile || err == EISDIR) {
      error = kNotOrdinaryFile;
      return RecordState::Missing;
    }
    error = err;
    return RecordState::Unreadable;
  }
  record = ParseHeatRecord(bytes);
  return RecordState::Found;
}

int SaveHeatRecord(const std::string& path, const HeatRecord& record) {
  return ReplaceFile(path, FormatHeatRecord(record));
}

int DeleteHeatRecord(const std::string& path) { return RemoveFile(path); }

}  // namespace slop
