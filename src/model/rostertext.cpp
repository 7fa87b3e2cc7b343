// Decoding a roster's bytes and splitting them into records and fields.
#include "model/rostertext.h"

#include <array>

#include "platform/cp437.h"

namespace slop {

namespace {

// Windows-1252 at 0x80..0x9F; the rest of its upper half is Latin-1.
constexpr std::array<char32_t, 32> kWindows1252 = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

bool DecodeAllUtf8(std::string_view bytes, std::u32string& out) {
  out.clear();
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    const auto b = static_cast<unsigned char>(bytes[0]);
    if (b < 0x80) {
      out += static_cast<char32_t>(b);
      bytes.remove_prefix(1);
      continue;
    }
    char32_t cp = 0;
    const std::size_t len = DecodeUtf8(bytes, cp);
    if (len == 0) return false;
    out += cp;
    bytes.remove_prefix(len);
  }
  return true;
}

// Where the separator of a CSV roster is told: the first line's commas against its
// semicolons, outside quotes; a tab anywhere on it makes the roster tab-separated.
char32_t SeparatorOf(const std::u32string& text) {
  std::size_t start = text.find_first_not_of(U"\r\n");
  if (start == std::u32string::npos) return U',';
  int commas = 0, semicolons = 0;
  bool quoted = false;
  for (std::size_t i = start; i < text.size(); ++i) {
    const char32_t c = text[i];
    if (c == U'"') quoted = !quoted;
    if (quoted) continue;
    if (c == U'\r' || c == U'\n') break;
    if (c == U'\t') return U'\t';
    if (c == U',') ++commas;
    if (c == U';') ++semicolons;
  }
  return semicolons > commas ? U';' : U',';
}

bool EmptyRecord(const TextRecord& r) {
  for (const auto& f : r.fields)
    if (!f.empty()) return false;
  return true;
}

}  // namespace

std::u32string DecodeRosterText(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
  std::u32string out;
  if (DecodeAllUtf8(bytes, out)) return out;
  out.clear();
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    out += b >= 0x80 && b < 0xA0 ? kWindows1252[b - 0x80] : static_cast<char32_t>(b);
  }
  return out;
}

std::vector<TextRecord> SplitRecords(const std::u32string& text) {
  const char32_t separator = SeparatorOf(text);
  std::vector<TextRecord> records;
  TextRecord record;
  std::u32string field;
  int line = 1;
  record.line = 1;
  bool quoted = false, wasQuoted = false;
  auto endField = [&] {
    record.fields.push_back(field);
    field.clear();
    wasQuoted = false;
  };
  auto endRecord = [&] {
    endField();
    if (!EmptyRecord(record)) records.push_back(std::move(record));
    record = TextRecord{};
    record.line = line;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char32_t c = text[i];
    const bool lineEnd = c == U'\r' || c == U'\n';
    // CR LF is one line end.
    if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue;
    if (quoted) {
      if (c == U'"') {
        if (i + 1 < text.size() && text[i + 1] == U'"') {
          field += U'"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += lineEnd ? U'\n' : c;
        if (lineEnd) ++line;
      }
      continue;
    }
    if (c == separator) {
      endField();
    } else if (lineEnd) {
      ++line;
      endRecord();
    } else if (c == U'"' && field.empty() && !wasQuoted) {
      quoted = wasQuoted = true;
    } else {
      field += c;
    }
  }
  endRecord();
  return records;
}

std::string ToUtf8(const std::u32string& text) {
  std::string out;
  for (const char32_t c : text) AppendUtf8(out, c);
  return out;
}

std::string CsvField(const std::string& utf8) {
  std::string t = utf8;
  if (!t.empty() &&
      (t[0] == '=' || t[0] == '+' || t[0] == '-' || t[0] == '@' || t[0] == '\t' || t[0] == '\r' || t[0] == '\''))
    t = "'" + t;
  const bool edgeBlank = !t.empty() && (t.front() == ' ' || t.back() == ' ');
  if (!edgeBlank && t.find_first_of(",;\"\r\n") == std::string::npos) return t;
  std::string out = "\"";
  for (const char c : t) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

}  // namespace slop
