#include "support/fakes.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace slop::test {

ScriptedKeys::ScriptedKeys() {
  onExhausted = [] {
    ADD_FAILURE() << "the program waited for a key after the script ended";
    throw std::runtime_error("key script exhausted");
  };
}

std::string RowText(const Kit& k, int row, int from, int to) { return RowText(k.screen, row, from, to); }

std::string RowText(const ScreenModel& s, int row, int from, int to) {
  std::string out;
  for (int c = from; c <= to; ++c) out += static_cast<char>(s.at(row, c).ch);
  return out;
}

std::vector<int> RowAttrs(const Kit& k, int row, int from, int to) {
  std::vector<int> v;
  for (int c = from; c <= to; ++c) v.push_back(k.screen.at(row, c).attr);
  return v;
}

std::string ScreenDump(const Kit& k) {
  std::ostringstream out;
  for (int r = 1; r <= kRows; ++r) {
    out << (r < 10 ? " " : "") << r << "|";
    for (int c = 1; c <= kCols; ++c) {
      const unsigned char ch = k.screen.at(r, c).ch;
      out << (ch >= 32 && ch < 127 ? static_cast<char>(ch) : '#');
    }
    out << "|\n";
  }
  return out.str();
}

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "slopster-test-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may have made parts of the tree read-only; open them up before removing.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace slop::test
