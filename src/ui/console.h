#pragma once
// The kit's keys, cursor-based console printing and the dormant mouse.
#include <string>

#include "platform/terminal/io.h"  // KeyCode and the key names (platform/terminal/keycodes.h)

namespace slop {

struct Kit;
struct HotZone;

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

}  // namespace slop
