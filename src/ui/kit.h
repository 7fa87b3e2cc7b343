#pragma once
// The text-mode kit: the screen cells, boxes and frames, keys, console printing,
// the few file operations, and the dormant mouse. Every screen of the program is
// drawn through these.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/io.h"  // KeyCode and the key names (platform/keycodes.h)
#include "platform/screenmodel.h"
#include "platform/speaker.h"
#include "ui/attrs.h"

namespace slop {

struct HotZone {
  std::int16_t top = 0, left = 0, bottom = 0, right = 0, code = 0;
};

// State the line editor keeps from one call to the next.
struct LineEditState {
  bool valid = false;   // a fresh field has been set up
  bool empty = true;    // that field had no characters
  int row = 0, firstCol = 0, lastCol = 0, width = 0;
  int lastCursorCol = 0;
  CursorShape savedShape = CursorShape::Hidden;
  bool insert = false;
  bool upper = false;
  int editAttr = 0;
};

// The kit's state and the services it draws on. One lives for the whole run.
struct Kit {
  Kit(Display& d, KeyInput& k, Clock& c, Speaker& s) : display(d), keys(k), clock(c), speaker(s) {}

  ScreenModel screen;
  // Console state of SetColors/ClearScreen/PrintText.
  int fg = 7, bg = 0;
  LineEditState lineEdit;
  bool mousePresent = false;
  // Set while a screen holds unsaved work (the name list editor): the terminal calls
  // it when SIGTERM or SIGHUP arrives during a key wait, before the program ends.
  std::function<void()> onTerminate;

  Display& display;
  KeyInput& keys;
  Clock& clock;      // the real clock: the 18.2 Hz tick of the tunes
  Speaker& speaker;

  // Hands the current frame to the display; busy loops call it with urgent false.
  void Present(bool urgent = true) { display.Present(screen, urgent); }
};

// --- screen cells ---
void FastPrint(Kit& k, const std::string& text, int row, int col, int attr);
void PaintBox(Kit& k, int top, int left, int bottom, int right, int attr, int page = -1);
int RegionSize(int top, int left, int bottom, int right);
void SaveRegion(Kit& k, int top, int left, int bottom, int right, std::vector<ScreenCell>& buffer,
                int page = -1);
void RestoreRegion(Kit& k, int top, int left, int bottom, int right,
                   const std::vector<ScreenCell>& buffer, int page = -1);
void ScreenInfo(Kit& k, int& mode, int& page, int& pageBytes, int& rows, int& cols);

// --- boxes and frames ---
void FillBox(Kit& k, int top, int left, int bottom, int right, int attr);
void SingleFrame(Kit& k, int top, int left, int bottom, int right, int attrA, int attrB);
void DoubleFrame(Kit& k, int top, int left, int bottom, int right, int attrA, int attrB);

// --- keyboard ---
KeyCode WaitKey(Kit& k);
void FlushKeys(Kit& k);
// "" when no key waits; one character for an ordinary key; "\0" + scan code for an
// extended one.
std::string PollKey(Kit& k);
// The next key without discarding type-ahead (the line editor's read).
KeyCode ReadKeyDirect(Kit& k);
// Called as the counting loop ends: the loop draws nothing, so a repaint the terminal
// owes since a resize or a continue during the heat is made now, for the size it has.
void CatchUpScreen(Kit& k);

// --- console ---
void SetColors(Kit& k, int fg, int bg);
void SetForeground(Kit& k, int fg);
void SetBackground(Kit& k, int bg);
void ClearScreen(Kit& k);
void LocateCursor(Kit& k, int row, int col);
void HideCursor(Kit& k);
void PrintText(Kit& k, const std::string& text, bool lineEnd);
void PrintText(Kit& k, long number, bool lineEnd);
void Beep(Kit& k);

// --- mouse (dormant until MouseReset finds one; none is looked for here) ---
bool MouseReset(Kit& k);
void MouseShow(Kit& k);
void MouseHide(Kit& k);
void WaitMouseRelease(Kit& k);
KeyCode WaitKeyOrClick(Kit& k, int& row, int& col);
void MouseHit(Kit& k, const HotZone* zones, int count, int& row, int& col, int& button, int& code);

// --- files ---
// A regular file is at `path`; "*" and "?" in its last part match as wildcards.
bool FileExists(const std::string& path);
// Creates the directory; answers 0 or the error number, which a caller may ignore
// (one that is there already answers EEXIST).
int MakeDirectory(const std::string& path);
bool ValidPathName(const std::string& path);

// --- status line ---
void ShowStatus(Kit& k, const std::string& message, int attr);

// --- menu dialog ---
int MenuDialog(Kit& k, const std::string& title, const std::string& choices);
// Text from the operator's lists made fit to stand in a dialog's choices: a "|" would
// split it into two buttons, so it is shown as the box-drawing bar instead.
std::string AsChoice(std::string text);
void DrawButton(Kit& k, int row, int col, int frameAttrA, int frameAttrB, int textAttr,
                const std::string& label, int index, HotZone* zones);
void ButtonRow(Kit& k, int& selection, int count, HotZone* zones, int selAttrA, int selAttrB,
               int attrA, int attrB);

}  // namespace slop
