#pragma once
// The board's three documents, made once per change of the data directory and then
// served as they are: the page, its data as JSON, and the heat records as CSV.
#include <string>

#include "board/derbyview.h"

namespace slop::board {

struct Document {
  std::string body;
  std::string etag;  // a strong validator: a quoted hash of the body
};

struct Pages {
  Document html, json, csv;
};

Pages RenderPages(const DerbyView& view);

std::string HtmlPage(const DerbyView& view);
std::string JsonData(const DerbyView& view);
std::string CsvRecords(const DerbyView& view);

// Text made safe for HTML element content and quoted attribute values.
std::string HtmlEscape(const std::string& text);
// One CSV field: quoted when it holds a comma, a quote or a line break, and kept from
// being read as a formula by a spreadsheet.
std::string CsvField(const std::string& text);

}  // namespace slop::board
