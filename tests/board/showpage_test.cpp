// The projector's heat racing says what the heat decides beyond a win: the final, a
// rematch, and that losing puts an entrant with two losses out.
#include <gtest/gtest.h>

#include <string>

#include "board/derbyview.h"
#include "board/pagekit.h"

namespace slop::board {
namespace {

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = 0; (at = text.find(part, at)) != std::string::npos; at += part.size()) ++n;
  return n;
}

TEST(ShowPage, AHeatRacingSaysWhatIsAtStake) {
  const struct {
    int heat, blueLosses, goldLosses;
    bool final, rematch;
    int out;  // entrants marked "loser is out"
  } cases[] = {
      {17, 0, 1, false, false, 0}, {30, 2, 1, false, false, 1}, {43, 1, 2, false, false, 1},
      {49, 2, 2, false, true, 2},  {44, 0, 2, true, false, 1},  {50, 1, 2, true, true, 1},
  };
  for (const auto& c : cases) {
    DerbyView v;
    v.groups.push_back(GroupView{});
    PairingView p;
    p.group = "CUBS";
    p.heat = c.heat;
    p.first = p.blue = "AMY";
    p.second = p.gold = "BEN";
    p.firstLosses = c.blueLosses;
    p.secondLosses = c.goldLosses;
    p.state = "at the gate";
    v.now = p;
    const std::string page = ShowPage(v, "");
    SCOPED_TRACE("heat " + std::to_string(c.heat));
    EXPECT_EQ(Count(page, "the final"), c.final ? 1u : 0u);
    EXPECT_EQ(Count(page, "a rematch"), c.rematch ? 1u : 0u);
    EXPECT_EQ(Count(page, "loser is out"), static_cast<std::size_t>(c.out));
    if (c.out == 1) {
      EXPECT_NE(page.find(std::string(c.blueLosses == 2 ? "AMY" : "BEN") + "<span class=\"stake\">loser is out"),
                std::string::npos)
          << page;
    }
  }
}

}  // namespace
}  // namespace slop::board
