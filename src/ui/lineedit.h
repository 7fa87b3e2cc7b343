#pragma once
// The in-place line editor.
#include <string>

#include "ui/kit.h"

namespace slop {

// How a field takes its characters.
struct LineEditFlags {
  bool numeric = false;  // only the characters of a number: digits, - + . E e
  bool upper = false;    // letters are stored upper-case
};

// text: in the initial content (its length is the field width), out the field's
// characters. length: out the trimmed length. code: in 0 fresh / 1 resume at the last
// exit position / 2 resume at col; out the exit code.
void LineEdit(Kit& k, std::string& text, int& length, int& code, LineEditFlags flags, int exitAttr, int editAttr,
              int row, int col);

}  // namespace slop
