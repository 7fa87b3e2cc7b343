#pragma once
// A roster's text as a spreadsheet or an editor saves it: its encoding, its records
// and fields, and the CSV fields the lists are written out in.
#include <string>
#include <string_view>
#include <vector>

namespace slop {

// The bytes as characters: UTF-8 (a leading byte-order mark dropped) when they are
// valid UTF-8 throughout, otherwise Windows-1252, which is what a spreadsheet saves
// when it is not told otherwise. The five bytes that code page leaves undefined come
// back as U+FFFD.
std::u32string DecodeRosterText(std::string_view bytes);

// One record of the roster and the line it starts on (1-based, counted in the file's
// own line ends: CR LF, LF or CR alone).
struct TextRecord {
  int line = 0;
  std::vector<std::u32string> fields;
};

// The records of the text. Tab-separated when the first line that is not empty holds a
// tab; otherwise CSV, its fields split at commas or at semicolons, whichever that line
// holds more of outside quotes. A field may be quoted ("" inside for one quote) and then
// holds separators and line ends as text. Lines that are empty are left out.
std::vector<TextRecord> SplitRecords(const std::u32string& text);

// One CSV field for a spreadsheet: quoted when it holds a separator (comma or
// semicolon), a quote, a line end or a blank at either end, and kept from being read as
// a formula by an apostrophe before a leading "=", "+", "-", "@", tab or CR. A leading
// apostrophe gets one more, so that a reader always takes exactly one away.
std::string CsvField(const std::string& utf8);

// The text in UTF-8.
std::string ToUtf8(const std::u32string& text);

}  // namespace slop
