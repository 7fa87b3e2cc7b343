// The in-place line editor: a stretch of one screen row becomes an input field. The
// field's characters live in the screen cells while it is edited and go back to the
// caller only on exit; every key the editor does not handle ends the edit and is
// handed back, so the caller gives Enter, Esc, Tab and the arrows their meaning.
#include "ui/lineedit.h"

namespace slop {

namespace {

char Upper(char c, bool upper) { return upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool NumericChar(int c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'E' || c == 'e'; }

CursorShape ShapeFor(bool insert) { return insert ? CursorShape::Insert : CursorShape::Overtype; }

// The field is row s.row, columns s.firstCol..s.lastCol; positions inside it count
// from 0 here.
struct Field {
  Kit& k;
  const LineEditState& s;

  ScreenCell& Cell(int i) { return k.screen.at(s.row, s.firstCol + i); }
  char Char(int i) { return static_cast<char>(Cell(i).ch); }
  void SetChar(int i, char c) { Cell(i).ch = static_cast<std::uint8_t>(c); }
  int Width() const { return s.width; }

  // Position of the last non-blank character plus one; 0 for a blank field.
  int Trimmed() {
    for (int i = Width() - 1; i >= 0; --i)
      if (Char(i) != ' ') return i + 1;
    return 0;
  }
  // Deletes the character at i: the rest moves left and the last cell becomes blank.
  // Only characters move; the attributes stay where they are.
  void DeleteAt(int i) {
    for (int j = i; j < Width() - 1; ++j) SetChar(j, Char(j + 1));
    SetChar(Width() - 1, ' ');
  }
  // Opens a gap at i; the last cell's character falls out of the field.
  void OpenAt(int i) {
    for (int j = Width() - 1; j > i; --j) SetChar(j, Char(j - 1));
  }
  void Write(const std::string& text, bool upper, int attr) {
    std::string shown;
    for (int i = 0; i < Width() && i < static_cast<int>(text.size()); ++i)
      shown += Upper(text[static_cast<std::size_t>(i)], upper);
    FastPrint(k, shown, s.row, s.firstCol, attr);
  }
  void Paint(int attr) { PaintBox(k, s.row, s.firstCol, s.row, s.lastCol, attr); }
};

}  // namespace

namespace {

// Makes the field ready for its keys and answers where the cursor starts; false for a
// field of no width, which takes no keys. A resumed field keeps its geometry, insert
// and upper-case modes of the last fresh one, and the characters on the screen are its
// content (they are not rewritten).
bool OpenField(Kit& k, const std::string& text, int code, LineEditFlags flags, int editAttr, int row, int col,
               int& cursor) {
  LineEditState& s = k.lineEdit;
  cursor = 0;
  const bool resume = (code == 1 || code == 2) && s.valid && !s.empty;
  if (resume) {
    cursor = code == 1 ? s.lastCursorCol - s.firstCol : col - s.firstCol;
    if (cursor < 0) cursor = 0;
    if (cursor > s.width - 1) cursor = s.width - 1;
    s.editAttr = editAttr;
    Field{k, s}.Paint(editAttr);
    return true;
  }
  // The shape found now is the one every exit puts back. An insert-style cursor starts
  // the field in insert mode; the hidden cursor the program normally runs with, like a
  // low underline, starts it in overtype mode.
  s.valid = true;
  s.savedShape = k.screen.cursor;
  s.insert = k.screen.cursor == CursorShape::Insert;
  s.upper = flags.upper;
  s.editAttr = editAttr;
  s.row = row;
  s.firstCol = col;
  s.width = static_cast<int>(text.size());
  s.lastCol = col + s.width - 1;
  s.lastCursorCol = col;
  s.empty = text.empty();
  if (s.empty) {
    k.screen.cursor = s.savedShape;
    return false;
  }
  Field{k, s}.Write(text, s.upper, editAttr);
  return true;
}

// Edits the open field from the keyboard until a key ends it; answers that key (for a
// field filled up, the character that filled it). `text` is the content the field
// started with, for Alt+R.
int EditKeys(Kit& k, const std::string& text, bool numeric, int editAttr, int& cursor) {
  LineEditState& s = k.lineEdit;
  Field f{k, s};
  const int last = s.width - 1;
  k.screen.cursor = ShapeFor(s.insert);
  for (;;) {
    k.screen.cursorRow = s.row;
    k.screen.cursorCol = s.firstCol + cursor;
    const KeyCode key = ReadKeyDirect(k);

    if (key == key::Backspace) {
      if (cursor == 0) return key;
      --cursor;
      f.DeleteAt(cursor);
    } else if (key >= 1 && key <= 31) {
      return key;
    } else if (key >= 32 && key <= 255) {
      if (numeric && !NumericChar(key)) continue;
      if (s.insert) f.OpenAt(cursor);
      const char c = Upper(static_cast<char>(key), s.upper);
      f.SetChar(cursor, c);
      // The field is full: the stored character ends the edit.
      if (cursor == last) return static_cast<unsigned char>(c);
      ++cursor;
    } else if (key == key::Left) {
      if (cursor == 0) return key;
      --cursor;
    } else if (key == key::Right) {
      if (cursor == last) return key;
      ++cursor;
    } else if (key == key::Del) {
      f.DeleteAt(cursor);
    } else if (key == key::Home) {
      cursor = 0;
    } else if (key == key::End) {
      const int trimmed = f.Trimmed();
      cursor = trimmed < last ? trimmed : last;
    } else if (key == key::AltC) {
      FillBox(k, s.row, s.firstCol, s.row, s.lastCol, editAttr);
      cursor = 0;
    } else if (key == key::AltR) {
      // The caller's text is untouched until the exit, so it still holds the start.
      f.Write(text, s.upper, editAttr);
    } else if (key == key::Ins) {
      s.insert = !s.insert;
      k.screen.cursor = ShapeFor(s.insert);
    } else {
      return key;  // any other key is the caller's
    }
  }
}

}  // namespace

void LineEdit(Kit& k, std::string& text, int& length, int& code, LineEditFlags flags, int exitAttr, int editAttr,
              int row, int col) {
  int cursor = 0;  // position inside the field
  if (!OpenField(k, text, code, flags, editAttr, row, col, cursor)) return;
  const int exitCode = EditKeys(k, text, flags.numeric, editAttr, cursor);

  LineEditState& s = k.lineEdit;
  Field f{k, s};
  s.lastCursorCol = s.firstCol + cursor;
  code = exitCode;
  length = f.Trimmed();
  text.assign(static_cast<std::size_t>(s.width), ' ');
  for (int i = 0; i < s.width; ++i) text[static_cast<std::size_t>(i)] = f.Char(i);
  f.Paint(exitAttr);
  k.screen.cursor = s.savedShape;
}

}  // namespace slop
