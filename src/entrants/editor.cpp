// The name list editor: the group-name prompt and the 4 by 8 grid of entrant cells.
// Everything typed goes straight into the tables; leaving with Esc packs and saves.
#include "entrants/editor.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "entrants/namefile.h"
#include "model/sharedrecords.h"
#include "platform/cp437.h"
#include "ui/bigtext.h"
#include "ui/lineedit.h"

namespace slop {

namespace {

constexpr int kGrey = 7, kBlack = 0, kBlue = 1;
constexpr int kText = 116, kCursor = 207;
// The widest title the menu dialog keeps on the screen.
constexpr std::size_t kWidestTitle = 76;
constexpr const char* kInstruction = "Enter names as they should appear on the screen. Press Esc when finished.";

// Where the cursor is: the entry whose cell holds it, the name line and the position.
struct Cursor {
  int entry = 1;  // 1..32
  int line = 1;   // 1..3
  int pos = 1;    // 1..8

  int CellRow() const { return (entry - 1) / 8; }
  int CellCol() const { return (entry - 1) % 8; }
  int Row() const { return 7 + 5 * CellRow() + (line - 1); }
  int Col() const { return 2 + 10 * CellCol() + (pos - 1); }

  void Down() { line = line == 3 ? 1 : line + 1; }
  void Up() { line = line == 1 ? 3 : line - 1; }
  void Right() {
    if (++pos > 8) {
      pos = 1;
      Down();
    }
  }
  void Left() {
    if (--pos < 1) {
      pos = 8;
      Up();
    }
  }
};

// While the editor is open, ending the program must not lose what was typed.
class TerminateHook {
 public:
  TerminateHook(Kit& k, std::function<void()> save) : k_(k), previous_(std::move(k.onTerminate)) {
    k_.onTerminate = std::move(save);
  }
  ~TerminateHook() { k_.onTerminate = std::move(previous_); }
  TerminateHook(const TerminateHook&) = delete;
  TerminateHook& operator=(const TerminateHook&) = delete;

 private:
  Kit& k_;
  std::function<void()> previous_;
};

bool AllowedInGroupName(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '-'; }

class NameEditor {
 public:
  NameEditor(Kit& k, DerbyData& d, const DerbyData& lastSaved) : k_(k), d_(d), lastSaved_(lastSaved) {}

  void Run() {
    for (;;) {
      SetColors(k_, kBlack, kGrey);
      ClearScreen(k_);
      CountGroups(d_);
      bool valid = false;
      if (d_.GroupCount != 0) {
        DrawHeader();
        valid = NameValid();
      }
      if (!valid) {
        GroupNamePrompt();
        continue;
      }
      DrawGrid();
      if (KeyLoop()) return;
    }
  }

 private:
  Kit& k_;
  DerbyData& d_;
  const DerbyData& lastSaved_;

  int Group() const { return d_.EditGroup; }

  // Unique also in the files its heats are saved under: a name that differs only by
  // "_" for a blank from another group's would write that group's heat records.
  bool NameValid() const {
    const Field8& name = d_.GroupName(Group());
    if (FieldTrimRight(name).empty()) return false;
    return GroupSharingRecords(d_, name, Group()) == 0;
  }

  void DrawHeader() {
    BlockText(k_, FieldText(d_.GroupName(Group())), 1, 3, attr::Heading);
    FastPrint(k_, "Group: " + std::to_string(Group()) + " of " + std::to_string(d_.GroupCount), 1, 44, attr::Text);
    FastPrint(k_, "Ctrl-N=Next group    Ctrl-D=Delete  ", 3, 44, attr::Text);
    FastPrint(k_, "Ctrl-P=Prev group    Tab=Next line  ", 4, 44, attr::Text);
    FastPrint(k_, "Ctrl-G=Group name    Enter=Next name", 5, 44, attr::Text);
  }

  void GroupNamePrompt() {
    FillBox(k_, 6, 5, 17, 74, attr::Heading);
    SingleFrame(k_, 6, 5, 17, 74, attr::FrameLit, attr::FrameShade);
    SingleFrame(k_, 7, 7, 9, 72, attr::FrameShade, attr::FrameLit);
    auto slotRow = [](int g) { return 11 + (g - 1) % 5; };
    auto slotCol = [](int g) { return 10 + 13 * ((g - 1) / 5); };
    for (int g = 1; g <= kGroups; ++g) FastPrint(k_, FieldText(d_.GroupName(g)), slotRow(g), slotCol(g), attr::Text);
    FastPrint(k_, "Enter a unique name for this group:", 8, 10, attr::Text);
    // The heats saved under the old name go with a new one when the lists are saved.
    if (const int heats = SavedHeatCount(d_, Group()); heats > 0)
      FastPrint(k_,
                std::to_string(heats) + (heats == 1 ? " saved heat is filed under this name; it moves with it."
                                                    : " saved heats are filed under this name; they move with it."),
                16, 10, attr::Text);
    ShowStatus(k_, "Enter a unique name for this group.", attr::Prompt);

    // Whatever key ends the edit, the text typed is the answer.
    std::string text = FieldText(d_.GroupName(Group()));
    int length = 0, code = 0;
    LineEdit(k_, text, length, code, {.upper = true}, 113, 79, slotRow(Group()), slotCol(Group()));

    Field8 name = MakeField(TrimLeftBlanks(text));
    for (char& c : name) {
      if (AllowedInGroupName(c)) continue;
      MenuDialog(k_, "(" + std::string(1, c) + ") is not allowed as a character in a group name.", "OK");
      c = ' ';
    }
    // A bad first character leaves a blank in front; names are kept without one.
    d_.GroupName(Group()) = MakeField(TrimLeftBlanks(FieldText(name)));
    TellSharedRecords();
  }

  // The prompt comes back for a name another group's heat files already have; the
  // operator is told which group, since "A B" and a hand-edited "A_B" look different.
  void TellSharedRecords() {
    const Field8& name = d_.GroupName(Group());
    if (FieldTrimRight(name).empty()) return;
    CountGroups(d_);  // a new group is in use once it has a name
    const int other = GroupSharingRecords(d_, name, Group());
    if (other == 0) return;
    MenuDialog(k_,
               "Group " + std::to_string(other) + " (" + FieldTrimRight(d_.GroupName(other)) +
                   ") has heat files of the same name. Choose another.",
               "OK");
  }

  void DrawGrid() {
    for (int cc = 0; cc < 8; ++cc)
      for (int rr = 0; rr < 4; ++rr) {
        const int top = 6 + 5 * rr, left = 1 + 10 * cc;
        SingleFrame(k_, top, left, top + 4, left + 9, attr::FrameShade, attr::FrameLit);
        SetColors(k_, kBlue, kGrey);
        LocateCursor(k_, top, left + 1);
        PrintText(k_, static_cast<long>(rr * 8 + cc + 1), true);
      }
    for (int n = 1; n <= kSlots; ++n) {
      const Cursor cell{n, 1, 1};
      for (int l = 1; l <= 3; ++l)
        FastPrint(k_, FieldText(d_.NameLine(Group(), n, l)), cell.Row() + (l - 1), cell.Col(), kText);
    }
    // The fourth row of cells reaches down to row 25, the status line. The instruction
    // is what the operator needs while typing, so it takes that row over the cells'
    // bottom edges for as long as the grid is up.
    ShowStatus(k_, kInstruction, attr::Prompt);
  }

  // Runs the grid until a command needs a full redraw (false) or the lists are saved
  // and the editor is done (true).
  bool KeyLoop() {
    Cursor cur;
    for (;;) {
      const int row = cur.Row(), col = cur.Col();
      PaintBox(k_, row, col, row, col, kCursor);
      // Names arrive in bursts (pasted, typed over a slow link or on a busy machine):
      // every key typed ahead belongs in the grid, unlike a dialog's answer.
      KeyCode key = ReadKeyDirect(k_);
      PaintBox(k_, row, col, row, col, kText);
      if (key >= 'a' && key <= 'z') key = static_cast<KeyCode>(key - 32);

      if ((key >= 'A' && key <= 'Z') || key == ' ' || key == '-') {
        const char c = static_cast<char>(key);
        FastPrint(k_, std::string(1, c), row, col, kText);
        d_.NameLine(Group(), cur.entry, cur.line)[static_cast<std::size_t>(cur.pos - 1)] = c;
        cur.Right();
        continue;
      }
      switch (key) {
        case key::Enter: cur = Cursor{cur.entry == kSlots ? 1 : cur.entry + 1, 1, 1}; break;
        case key::Tab:
          cur.pos = 1;
          cur.Down();
          break;
        case key::Right: cur.Right(); break;
        case key::Left: cur.Left(); break;
        case key::Down: cur.Down(); break;
        case key::Up: cur.Up(); break;
        case key::Ctrl('D'): DeletionDialog(cur.entry); return false;
        case key::Ctrl('G'): GroupNamePrompt(); return false;
        case key::Ctrl('L'): Beep(k_); return false;
        case key::Ctrl('N'):
          if (d_.EditGroup < kGroups) ++d_.EditGroup;
          return false;
        case key::Ctrl('P'):
          if (d_.EditGroup > 1) --d_.EditGroup;
          return false;
        case key::Esc: return Leave();
        default: MenuDialog(k_, "Key Code:", (key >= 0 ? " " : "") + std::to_string(key)); break;
      }
    }
  }

  // Saves and leaves. When the save fails, the operator goes back to the lists (the
  // lists stay as typed, for another try) or, once more asked, leaves without saving:
  // the lists are then as last loaded or saved, and the file and the heats untouched.
  bool Leave() {
    const std::string why = SaveNameListOrWhy(k_, d_);
    if (why.empty()) return true;
    std::string title = "Name list not saved: " + why;
    if (title.size() > kWidestTitle) title.resize(kWidestTitle);
    enum class Failed : int { Esc = 0, BackToLists = 1, LeaveWithoutSaving = 2 };
    if (AskMenu<Failed>(k_, title, "Back to the lists|Leave without saving") != Failed::LeaveWithoutSaving)
      return false;
    if (AskMenu<NoYes>(k_, "The changes will be lost. Leave anyway?", kNoYes) != NoYes::Yes) return false;
    d_ = lastSaved_;
    return true;
  }

  void DeletionDialog(int entry) {
    const std::string name = FullName(d_, Group(), entry);
    enum class Delete : int { Esc = 0, Cancel = 1, Name = 2, Group = 3 };
    const Delete answer =
        AskMenu<Delete>(k_, "Delete Commands:",
                        "Cancel|Name: " + AsChoice(name) + "|Group: " + AsChoice(FieldText(d_.GroupName(Group()))));
    if (answer == Delete::Name) {
      Beep(k_);
      return;
    }
    if (answer != Delete::Group) return;
    ShowStatus(k_, "WARNING: This action cannot be reversed! Selecting Yes wil delete this group!", attr::Error);
    if (AskMenu<NoYes>(k_, "Are you sure you want to delete this list?", kNoYes) != NoYes::Yes) return;
    ShowStatus(k_, "deleting list . . . .", attr::Working);
    d_.GroupName(Group()) = MakeField("");
    d_.RecordName(Group()) = MakeField("");  // its saved heats stay where they are
    for (int c = 1; c <= kSlots; ++c)
      for (int l = 1; l <= 3; ++l) d_.NameLine(Group(), c, l) = MakeField("");
    PackLists(k_, d_);
  }
};

}  // namespace

void EditNameLists(Kit& k, DerbyData& d) {
  std::vector<ScreenCell> saved;
  SaveRegion(k, 1, 1, kRows, kCols, saved);
  {
    // What was last loaded or saved, for leaving without saving.
    const DerbyData lastSaved = d;
    TerminateHook hook(k, [&k, &d] { WriteNameList(k, d); });
    NameEditor(k, d, lastSaved).Run();
  }
  RestoreRegion(k, 1, 1, kRows, kCols, saved);
}

}  // namespace slop
