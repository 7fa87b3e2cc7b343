// The export: the same documents the live board serves, each link turned into the path
// of a file relative to the page that holds it, and what only a live board can do (the
// script, the reload, the search) left out or replaced by a plain page.
#include "board/export.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <sstream>
#include <vector>

#include "board/derbyview.h"
#include "board/pages.h"
#include "platform/files/files.h"

namespace slop::board {

namespace {

// The file of a board address: "/" is index.html, a page gets ".html", a data
// document keeps its name. "" for an address that is no file of the export.
std::string FileOf(std::string_view path) {
  if (path == "/") return "index.html";
  if (path == "/derby.json" || path == "/results.csv") return std::string(path.substr(1));
  if (path == kSearchPath || path == "/show" || path.rfind("/group/", 0) == 0)
    return std::string(path.substr(1)) + ".html";
  return {};
}

// A file's path as a link: a '%' of a group's name stands in the file name itself, so
// the link writes it as %25.
std::string LinkTo(const std::string& file, const std::string& from) {
  std::string out;
  for (char c : from)
    if (c == '/') out += "../";
  for (char c : file) out += c == '%' ? std::string("%25") : std::string(1, c);
  return out;
}

void Cut(std::string& s, std::string_view what, std::string_view with = {}) {
  for (auto at = s.find(what); at != std::string::npos; at = s.find(what, at + with.size()))
    s.replace(at, what.size(), with);
}

// Every href="/..." of a page made relative to the page's own file.
std::string Relink(std::string body, const std::string& file) {
  // The search box asks the live board; the export has the list of every entrant.
  const auto form = body.find("<form class=\"find\"");
  if (form != std::string::npos) {
    const auto end = body.find("</form>", form);
    if (end != std::string::npos)
      body.replace(form, end + 7 - form, "<p class=\"find\"><a href=\"/search\">Every entrant, by name</a></p>");
  }
  Cut(body, "<script src=\"/live.js\" defer></script>");
  Cut(body, "<noscript><meta http-equiv=\"refresh\" content=\"5\"></noscript>\n");
  std::string out;
  out.reserve(body.size() + body.size() / 8);
  static constexpr std::string_view kHref = "href=\"/";
  std::size_t at = 0;
  for (auto next = body.find(kHref); next != std::string::npos; next = body.find(kHref, at)) {
    const std::size_t start = next + kHref.size() - 1, close = body.find('"', start);
    if (close == std::string::npos) break;
    std::string target = body.substr(start, close - start);
    std::string fragment;
    if (const auto hash = target.find('#'); hash != std::string::npos) {
      fragment = target.substr(hash);
      target.resize(hash);
    }
    const std::string f = FileOf(target);
    out.append(body, at, start - at);
    out += f.empty() ? target : LinkTo(f, file);
    out += fragment;
    at = close;
  }
  out.append(body, at, std::string::npos);
  return out;
}

// The directories above a file of the export, made where missing.
int MakeParents(const std::string& root, const std::string& file) {
  for (auto slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1)) {
    const std::string dir = root + "/" + file.substr(0, slash);
    FileKind kind;
    if (const int err = FileKindAt(dir, kind, false); err != 0) return err;
    if (kind == FileKind::Directory) continue;
    if (kind != FileKind::None) return ENOTDIR;
    if (const int err = CreateDirectory(dir); err != 0 && err != EEXIST) return err;
  }
  return 0;
}

// The directory itself, with its parents, made where missing.
int MakeDirectory(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string dir = slash == std::string::npos ? path : path.substr(0, slash);
    FileKind kind;
    if (const int err = FileKindAt(dir, kind); err != 0) return err;
    if (kind == FileKind::None) {
      if (const int err = CreateDirectory(dir); err != 0 && err != EEXIST) return err;
    } else if (kind != FileKind::Directory) {
      return ENOTDIR;
    }
    if (slash == std::string::npos) return 0;
  }
}

// What an earlier export wrote, from its list; only plain relative paths are taken.
std::vector<std::string> ListedFiles(const std::string& list) {
  std::vector<std::string> out;
  std::istringstream in(list);
  std::string line;
  std::getline(in, line);  // the list's own title
  while (std::getline(in, line))
    if (!line.empty() && line[0] != '/' && line.find("..") == std::string::npos) out.push_back(line);
  return out;
}

}  // namespace

std::map<std::string, std::string> ExportFiles(const Pages& pages) {
  std::map<std::string, std::string> files;
  auto add = [&](std::string_view path, const std::string& body) {
    const std::string file = FileOf(path);
    if (file.empty()) return;
    files[file] = file.size() > 5 && file.substr(file.size() - 5) == ".html" ? Relink(body, file) : body;
  };
  add("/", pages.html.body);
  add("/derby.json", pages.json.body);
  add("/results.csv", pages.csv.body);
  for (const auto& [path, doc] : pages.more) add(path, doc.body);
  add(kSearchPath, pages.Search("").body);
  return files;
}

std::string ExportBoard(const std::string& dataDir, const std::string& into) {
  const std::string where = "--export=" + into + ": ";
  if (into.empty()) return "--export needs a directory";
  std::string root = into;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  if (const int err = MakeDirectory(root); err != 0) return where + "cannot make the directory: " + std::strerror(err);
  Directory dir;
  std::vector<std::string> names;
  if (const int err = dir.Open(root); err != 0) return where + std::strerror(err);
  if (const int err = dir.Names(names); err != 0) return where + std::strerror(err);
  std::string list;
  const std::string listPath = root + "/" + kExportList;
  const bool ours = std::find(names.begin(), names.end(), kExportList) != names.end();
  if (!names.empty() && !ours)
    return where +
           "the directory is not empty and holds no board exported before; name a new or empty directory, so that "
           "nothing of yours is overwritten";
  if (ours) {
    if (const int err = ReadWholeFile(listPath, list); err != 0)
      return where + "cannot read " + kExportList + ": " + std::strerror(err);
    if (list.rfind("slopster-board export", 0) != 0)
      return where + kExportList + " is not the list of an export; the directory is left as it is";
  }

  // A record being replaced while it is read is read again, as the live board does.
  DerbyView view = BuildView(dataDir);
  for (int again = 0; view.incomplete && again < 5; ++again) view = BuildView(dataDir);
  if (view.incomplete) return "a heat record of " + dataDir + " could not be read; nothing was written";
  const std::map<std::string, std::string> files = ExportFiles(RenderPages(view));

  std::string written = "slopster-board export 1\n";
  for (const auto& [file, body] : files) {
    if (const int err = MakeParents(root, file); err != 0)
      return where + "cannot make the folder of " + file + ": " + std::strerror(err);
    if (const int err = ReplaceFile(root + "/" + file, body); err != 0)
      return where + "cannot write " + file + ": " + std::strerror(err);
    written += file + "\n";
  }
  // Pages of an earlier export that this board no longer has (a renamed group, say).
  for (const std::string& old : ListedFiles(list))
    if (!files.count(old)) {
      FileKind kind;
      if (FileKindAt(root + "/" + old, kind, false) == 0 && kind == FileKind::Regular) RemoveFile(root + "/" + old);
    }
  if (const int err = ReplaceFile(listPath, written); err != 0)
    return where + "cannot write " + kExportList + ": " + std::strerror(err);
  return {};
}

}  // namespace slop::board
