#pragma once
// Reading a name list file back in tests.
#include <string>
#include <vector>

namespace slop::test {

constexpr int kListFileLines = 4 + 25 + 25 * 32 * 3;

// 1-based line of the file that holds name line l of slot c of group g.
inline int NameLineNo(int g, int c, int l) { return 30 + 96 * (g - 1) + 3 * (c - 1) + (l - 1); }

// The lines of a CR LF text; a last line without its CR LF is marked.
inline std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto end = text.find("\r\n", at);
    if (end == std::string::npos) {
      lines.push_back(text.substr(at) + "<no line end>");
      break;
    }
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

}  // namespace slop::test
