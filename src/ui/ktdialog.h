#pragma once
// The menu dialog: a framed box of buttons in the middle of the screen (or, for a
// title starting with "~", a low box with its title on the status line).
#include <string>

namespace slop {

struct Kit;
struct HotZone;

int MenuDialog(Kit& k, const std::string& title, const std::string& choices);
// Text from the operator's lists made fit to stand in a dialog's choices: a "|" would
// split it into two buttons, so it is shown as the box-drawing bar instead.
std::string AsChoice(std::string text);
void DrawButton(Kit& k, int row, int col, int frameAttrA, int frameAttrB, int textAttr,
                const std::string& label, int index, HotZone* zones);
void ButtonRow(Kit& k, int& selection, int count, HotZone* zones, int selAttrA, int selAttrB,
               int attrA, int attrB);

}  // namespace slop
