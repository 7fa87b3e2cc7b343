// File existence, directory creation and the path syntax check. None of these ever
// raises an error or asks the operator anything.
#include "ui/files.h"

#include <glob.h>
#include <limits.h>

#include <cerrno>
#include <string>

#include "platform/files/files.h"

namespace slop {

namespace {
constexpr std::size_t kMaxPath = PATH_MAX - 1;

bool IsRegularFile(const std::string& path) {
  FileKind kind = FileKind::None;
  return FileKindAt(path, kind) == 0 && kind == FileKind::Regular;
}
}  // namespace

bool FileExists(const std::string& path) {
  if (path.empty() || path.size() > kMaxPath) return false;
  if (path.find_first_of("*?") == std::string::npos) return IsRegularFile(path);
  glob_t found{};
  bool any = false;
  if (::glob(path.c_str(), GLOB_NOESCAPE, nullptr, &found) == 0)
    for (std::size_t i = 0; i < found.gl_pathc && !any; ++i) any = IsRegularFile(found.gl_pathv[i]);
  ::globfree(&found);
  return any;
}

int MakeDirectory(const std::string& path) {
  if (path.empty()) return ENOENT;
  if (path.size() > kMaxPath) return ENAMETOOLONG;
  return CreateDirectory(path);
}

// The character and dot rules of a path, with "/" as the separator. There are no
// drive letters here, so a colon has no accepted place; the foreign separator "\"
// takes the place the slash had in the forbidden set.
bool ValidPathName(const std::string& path) {
  if (path.empty() || path.size() > kMaxPath) return false;
  bool dotSeen = false;
  bool afterSlash = false;
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto c = static_cast<unsigned char>(path[i]);
    const unsigned char prev = i > 0 ? static_cast<unsigned char>(path[i - 1]) : 0;
    if (c == '.') {
      if (dotSeen || i == 0 || prev == '/') return false;
      dotSeen = true;
    } else if (c < 33) {
      return false;
    } else {
      switch (c) {
        case '"':
        case '\\':
        case '[':
        case ']':
        case '*':
        case '?':
        case '|':
        case '<':
        case '>':
        case '+':
        case '=':
        case ';':
        case ',':
        case ':': return false;
        default: break;
      }
    }
    if (c == '/') {
      if (afterSlash) return false;
      dotSeen = false;
      afterSlash = true;
    } else {
      afterSlash = false;
    }
  }
  return path.back() != '/';
}

}  // namespace slop
