#pragma once
// The menu dialog: a framed box of buttons in the middle of the screen (or, for a
// title starting with "~", a low box with its title on the status line).
#include <string>

namespace slop {

struct Kit;
struct HotZone;

// Shows `title` over the buttons of `choices` ("A|B|C") and answers the chosen button's
// number, 1 for the first; 0 for Esc.
int MenuDialog(Kit& k, const std::string& title, const std::string& choices);

// MenuDialog's answer as a menu's own choices: an enum whose values are numbered as its
// labels are (1 the first, 0 Esc), kept beside the labels.
template <typename Choice>
Choice AskMenu(Kit& k, const std::string& title, const std::string& choices) {
  return static_cast<Choice>(MenuDialog(k, title, choices));
}

// The two questions of two buttons.
enum class NoYes : int { Esc = 0, No = 1, Yes = 2 };
inline constexpr const char* kNoYes = "No|Yes";
enum class YesNo : int { Esc = 0, Yes = 1, No = 2 };
inline constexpr const char* kYesNo = "Yes|No";

// Text from the operator's lists made fit to stand in a dialog's choices: a "|" would
// split it into two buttons, so it is shown as the box-drawing bar instead.
std::string AsChoice(std::string text);
void DrawButton(Kit& k, int row, int col, int frameAttrA, int frameAttrB, int textAttr, const std::string& label,
                int index, HotZone* zones);
void ButtonRow(Kit& k, int& selection, int count, HotZone* zones, int selAttrA, int selAttrB, int attrA, int attrB);

}  // namespace slop
