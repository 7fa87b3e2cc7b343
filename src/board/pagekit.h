#pragma once
// What the board's documents share: the escaping of the text they carry, the head every
// page has (the live script, the refresh without JavaScript), and how heats and losses
// are written.
#include <initializer_list>
#include <string>
#include <string_view>

#include "board/derbyview.h"

namespace slop::board {

// Text made safe for HTML element content and quoted attribute values.
std::string HtmlEscape(const std::string& text);
// One CSV field: quoted when it holds a comma, a quote or a line break, and kept from
// being read as a formula by a spreadsheet.
std::string CsvField(const std::string& text);

// The look the phone pages share, the board and each bracket: colours and type, the
// header with the live status, the entrant table, the footer.
extern const char kPhoneStyle[];

// The start of a page up to and including <main id="board">: the `css` parts go into
// its style element; `header` is the markup above the live status.
std::string PageStart(const std::string& title, std::initializer_list<std::string_view> css, const std::string& header);
// The end of a page from </main>, with an optional footer.
std::string PageEnd(const std::string& footer);

// A heat as people say it: "CUBS heat 17".
std::string HeatName(const std::string& group, int heat);
// Three marks, one filled per heat lost, then "out" after the third.
std::string LossMarks(const EntrantView& e);
// "First place", "Second place", "Third place" or "".
std::string PlaceText(int place);
// The heat time with its unit, as the record gives it ("2.305 s").
std::string TimeText(const std::string& time);
// Where a waiting bracket heat's entrant comes from ("Winner of heat 9").
std::string FromText(int from);

// A group's "12 heats run, at most 20 to go", and its entrants with wins and losses.
std::string GroupMeta(const GroupView& g);
std::string EntrantTable(const GroupView& g);
// A group's places so far, each name a link.
void PlacesLine(std::string& out, const DerbyView& view, const GroupView& g);
// A group's heats run, newest first, with lanes, winners, times and speeds.
std::string HeatsRun(const DerbyView& view, const GroupView& g);

// An entrant's name as a link to its page; `EntrantNamed` finds it by group and name
// and answers the plain (escaped) name when the board knows no such entrant.
std::string EntrantLink(const EntrantView& e);
std::string EntrantNamed(const DerbyView& view, const std::string& group, const std::string& name);
const GroupView* GroupNamed(const DerbyView& view, const std::string& name);

// The search box: a plain form that asks /search, filled with `query`.
std::string SearchForm(const std::string& query);

std::string BracketPage(const DerbyView& view, const GroupView& group);
std::string ShowPage(const DerbyView& view, const std::string& address);
// An entrant's own page (`group` and `entrant` are indexes into the view).
std::string EntrantPage(const DerbyView& view, std::size_t group, std::size_t entrant);
// The entrants whose names hold `query`, with their groups; every entrant for "".
std::string SearchPage(const DerbyView& view, const std::string& query);
// What an address the board does not have answers.
std::string NotFoundPage();

// The track's fairness: the section of the phone page, and a screen of the projector's
// turn (a section of class "standing" with an h1, as a group's standings are).
std::string FairnessSection(const LaneFairness& f);
std::string FairnessScreen(const LaneFairness& f);

}  // namespace slop::board
