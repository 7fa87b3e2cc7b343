// The menu dialog: a framed box of buttons in the middle of the screen (or, for a
// title starting with "~", a low box with its title on the status line).
#include "ui/ktdialog.h"

#include <array>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "ui/kit.h"

namespace slop {

namespace {
constexpr int kMaxButtons = 10;

std::vector<std::string> SplitLabels(const std::string& choices) {
  std::vector<std::string> labels;
  std::string rest = TrimBlanks(choices);
  while (static_cast<int>(labels.size()) < kMaxButtons - 1) {
    const auto bar = rest.find('|');
    if (bar == std::string::npos) break;
    labels.push_back(rest.substr(0, bar));
    rest = rest.substr(bar + 1);
  }
  labels.push_back(rest);
  for (auto& l : labels) l = " " + l + " ";
  return labels;
}
}  // namespace

void DrawButton(Kit& k, int row, int col, int frameAttrA, int frameAttrB, int textAttr, const std::string& label,
                int index, HotZone* zones) {
  const int len = static_cast<int>(label.size());
  SingleFrame(k, row, col, row + 2, col + len + 1, frameAttrA, frameAttrB);
  FastPrint(k, label, row + 1, col + 1, textAttr);
  if (index >= 1 && zones != nullptr)
    zones[index] =
        HotZone{static_cast<std::int16_t>(row), static_cast<std::int16_t>(col), static_cast<std::int16_t>(row + 2),
                static_cast<std::int16_t>(col + len + 1), static_cast<std::int16_t>(index)};
}

void ButtonRow(Kit& k, int& selection, int count, HotZone* zones, int selAttrA, int selAttrB, int attrA, int attrB) {
  for (;;) {
    if (selection < 1) selection = 1;
    if (selection > count) selection = count;
    for (int b = 1; b <= count; ++b) {
      const HotZone& z = zones[b];
      if (b == selection)
        DoubleFrame(k, z.top, z.left, z.bottom, z.right, selAttrA, selAttrB);
      else
        SingleFrame(k, z.top, z.left, z.bottom, z.right, attrA, attrB);
    }
    int row = 0, col = 0;
    MouseShow(k);
    KeyCode code = WaitKeyOrClick(k, row, col);
    MouseHide(k);
    if (code == 1001) code = key::Esc;
    if (code == 1000) {
      int button = 0, hit = 0;
      MouseHit(k, zones, count, row, col, button, hit);
      WaitMouseRelease(k);
      if (hit >= 1 && hit != selection) {
        selection = hit;
        continue;
      }
      if (hit != selection) continue;
      code = key::Enter;
    }
    switch (code) {
      case key::Enter: return;
      case key::Tab:
      case key::Right: selection = selection >= count ? 1 : selection + 1; break;
      case key::ShiftTab:
      case key::Left: selection = selection <= 1 ? count : selection - 1; break;
      case key::Esc: selection = 0; return;
      default: break;
    }
  }
}

std::string AsChoice(std::string text) {
  for (char& c : text)
    if (c == '|') c = '\xB3';
  return text;
}

int MenuDialog(Kit& k, const std::string& title, const std::string& choices) {
  const bool statusForm = !title.empty() && title[0] == '~';
  std::string statusText;
  if (statusForm) {
    const std::string t = title.substr(1);
    const int pad = t.size() >= 80 ? 0 : static_cast<int>((80 - t.size()) / 2);
    statusText = std::string(static_cast<std::size_t>(pad), ' ') + t;
    statusText.resize(80, ' ');
  }
  int mode = 0, page = 0, pageBytes = 0, rows = 0, cols = 0;
  ScreenInfo(k, mode, page, pageBytes, rows, cols);
  std::vector<ScreenCell> saved;
  SaveRegion(k, 1, 1, rows, 80, saved, -1);

  const int middle = statusForm ? 21 : rows / 2;
  const std::vector<std::string> labels = SplitLabels(choices);
  const int count = static_cast<int>(labels.size());
  int total = 0;
  for (const auto& l : labels) total += static_cast<int>(l.size()) + 4;
  const int first = (80 - total) / 2;
  int width = total;
  if (static_cast<int>(title.size()) + 2 > width) width = static_cast<int>(title.size()) + 2;
  const int boxLeft = (80 - width) / 2;
  const int boxRight = boxLeft + width + 1;

  if (statusForm) {
    FillBox(k, middle - 1, boxLeft, middle + 3, boxRight, attr::Heading);
    SingleFrame(k, middle - 1, boxLeft, middle + 3, boxRight, attr::FrameShade, attr::FrameLit);
    FastPrint(k, statusText, 25, 1, attr::Prompt);
  } else {
    FillBox(k, middle - 4, boxLeft, middle + 3, boxRight, attr::Heading);
    SingleFrame(k, middle - 4, boxLeft, middle + 3, boxRight, attr::FrameShade, attr::FrameLit);
    FastPrint(k, title, middle - 2, boxLeft + 2, attr::Text);
  }

  std::array<HotZone, kMaxButtons + 1> zones{};
  int x = first + 1;
  for (int b = 1; b <= count; ++b) {
    const std::string& label = labels[static_cast<std::size_t>(b - 1)];
    x = x + 1;
    DrawButton(k, middle, x, attr::ButtonFrame, attr::ButtonFrame, attr::ButtonLabel, label, b, zones.data());
    x = x + static_cast<int>(label.size()) + 3;
  }
  int selection = 0;
  ButtonRow(k, selection, count, zones.data(), attr::ButtonChosen, attr::ButtonChosen, attr::ButtonFrame,
            attr::ButtonFrame);
  RestoreRegion(k, 1, 1, rows, 80, saved, -1);
  return selection;
}

}  // namespace slop
