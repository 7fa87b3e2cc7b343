#pragma once
// The board's documents, made once per change of the data directory and then served
// as they are: the phone page, its data as JSON, the heat records as CSV, the
// projector view and each group's bracket.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "board/derbyview.h"

namespace slop::board {

struct Document {
  std::string body;
  std::string etag;  // a strong validator: a quoted hash of the body
  std::string type;  // its Content-Type
  std::string gzip;  // the body compressed once per rebuild, or "" when not made
};

inline constexpr char kSearchPath[] = "/search";

struct Pages {
  Document html, json, csv;
  // Further documents by their path ("/show", a group's page), made with the rest.
  std::map<std::string, Document, std::less<>> more;
  // The path of each of them folded (%XX decoded, letters in lower case), so that a
  // group's page is found whatever the case a parent typed it in.
  std::map<std::string, std::string, std::less<>> folded;
  Document missing;  // the answer to an address the board does not have
  // The view the documents were made of, for the search, which is made per request.
  std::shared_ptr<const DerbyView> view;

  // The document served at `path` (the target without its query), or null.
  const Document* Find(std::string_view path) const;
  // The answer to /search with this query (the part of the target after '?').
  Document Search(std::string_view query) const;
};

// A path as Pages::Find compares it when it is not found as it stands.
std::string FoldPath(std::string_view path);

// Every document of the board; `addresses` are where it can be reached (the projector
// view shows the first one of the hall's network as a QR code).
Pages RenderPages(const DerbyView& view, const std::vector<std::string>& addresses = {});
// The address the projector view offers the phones.
std::string ShowAddress(const std::vector<std::string>& addresses);

std::string HtmlPage(const DerbyView& view);
std::string JsonData(const DerbyView& view);
std::string CsvRecords(const DerbyView& view);

// A document's entity tag: a quoted hash of its body.
std::string Etag(std::string_view body);

}  // namespace slop::board
