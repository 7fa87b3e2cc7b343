#pragma once
// Code page 437, the PC's character set, against Unicode: one pinned table for the
// screen (every byte has a glyph, the control range included) and its reverse for
// keyboard input; and the few helpers every folder needs for the texts it keeps in
// that code page (names, labels, the fields of a heat record).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace slop {

// The glyph a CP437 byte shows on the PC screen. 0x01..0x1F and 0x7F are the PC's
// pictures (smileys, card suits, arrows, the house); NUL shows as a blank.
char32_t Cp437ToUnicode(std::uint8_t byte);

// The CP437 byte that shows `cp`, or -1 when the code page has no such glyph.
// Blank and NUL both come back as 0x20; a few look-alike letters (Greek beta and mu,
// the Ohm sign) are taken as the glyphs the PC shows for them.
int UnicodeToCp437(char32_t cp);

// A name from outside the program (a path from the command line, in UTF-8) as CP437
// text for the screen, the results file and printed pages: each character as the
// code page's glyph for it, "?" for one it lacks and for every byte that is not part
// of a valid UTF-8 character. ASCII stays as it is.
std::string Utf8ToCp437(std::string_view utf8);

// The character of up to four bytes at the start of `s` (not empty) and its length; 0
// as the length when the bytes there are not valid UTF-8 (overlong forms, surrogates
// and values past U+10FFFF included).
std::size_t DecodeUtf8(std::string_view s, char32_t& cp);

// Appends the UTF-8 form of `cp` (a valid scalar value) to `out`.
void AppendUtf8(std::string& out, char32_t cp);

// A text of the code page in UTF-8, for what leaves the program as UTF-8 (the board's
// pages, the state file, a roster's report and export): every byte as the glyph the
// screen shows for it, so NUL becomes a blank and 0x01..0x1F their pictures.
std::string Cp437ToUtf8(std::string_view cp437);

// A text without its leading and trailing blanks, or only the leading or trailing
// ones. A blank is 0x20 alone unless `blanks` names the characters that count: the
// fields of the lists and records are filled with 0x20, while a NUL or a tab in them
// is a character the program keeps; a text from outside (a spooler's message, a
// request's header) has its own.
std::string TrimBlanks(std::string_view text, std::string_view blanks = " ");
std::string TrimLeftBlanks(std::string_view text, std::string_view blanks = " ");
std::string TrimRightBlanks(std::string_view text, std::string_view blanks = " ");

}  // namespace slop
