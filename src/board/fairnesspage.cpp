// The track's fairness in words: on the phone page (never folded away: the p value is
// the one figure people quote) and as a screen of the projector's turn.
#include "board/pagekit.h"
#include "board/pages.h"
#include "platform/cp437.h"

namespace slop::board {

namespace {

std::string Plural(int n, const char* one, const char* many) { return std::to_string(n) + (n == 1 ? one : many); }

// "p = 0.045: Blue wins more often than chance", or that there is no sign of it.
std::string Verdict(const LaneFairness& f) {
  const std::string p = PValueText(f.P()) + ": ";
  if (!f.Telling()) return p + "no sign that one lane is faster";
  return p + (f.blue * 2 > f.heats ? "Blue" : "Gold") + " wins more often than chance";
}

std::string Counts(const LaneFairness& f) {
  return "Of " + Plural(f.heats, " heat", " heats") + " decided on the track, <span class=\"blue\">Blue</span> won " +
         std::to_string(f.blue) + " and <span class=\"gold\">Gold</span> " + std::to_string(f.gold) + ".";
}

std::string Share(const LaneFairness& f) {
  const ShareInterval w = f.BlueShare();
  return "Blue's share " + PercentText(static_cast<double>(f.blue) / f.heats) + " (95 % interval " +
         PercentText(w.low) + " to " + PercentText(w.high) + ").";
}

// How large an advantage this many heats could show at all.
std::string Reach(const LaneFairness& f) {
  const int k = SmallestTellingWins(f.heats);
  if (k == 0) return Plural(f.heats, " heat", " heats") + " cannot show an advantage at the 5 % level: six can.";
  return Plural(f.heats, " heat", " heats") + " show an advantage at the 5 % level only from " + std::to_string(k) +
         " wins of one lane (" + PercentText(static_cast<double>(k) / f.heats) + ").";
}

std::string Averages(const LaneFairness& f) {
  auto avg = [](std::int64_t sum, int n) {
    if (n == 0) return std::string("&ndash;");
    return TimeText(TrimLeftBlanks(AverageText(sum, n)));
  };
  return "Average winning times: <span class=\"blue\">Blue</span> " + avg(f.blueSumMs, f.blue) +
         ", <span class=\"gold\">Gold</span> " + avg(f.goldSumMs, f.gold) +
         " (a faster lane lets slower cars win, so these are no lane speeds).";
}

std::string Rematches(const LaneFairness& f) {
  if (f.rematches == 0) return "No rematch raced on exchanged lanes yet.";
  return Plural(f.rematches, " rematch", " rematches") + " raced on exchanged lanes: the same car won both times in " +
         std::to_string(f.sameCar) + ", the same lane in " + std::to_string(f.sameLane) + ".";
}

}  // namespace

std::string FairnessSection(const LaneFairness& f) {
  std::string out = "<section class=\"fair\"><h2>Track fairness</h2>\n";
  if (f.heats == 0)
    return out + "<p>No heat decided on the track yet: no sign that one lane is faster.</p></section>\n";
  out += "<p>" + Counts(f) + " " + Share(f) + "</p>\n<p class=\"state\">" + Verdict(f) + "</p>\n<p class=\"meta\">" +
         Reach(f) + "</p>\n<p>" + Averages(f) + "</p>\n<p>" + Rematches(f) + "</p>\n</section>\n";
  return out;
}

std::string FairnessScreen(const LaneFairness& f) {
  std::string out =
      "<section class=\"standing fairshow\"><style>.fairshow p{font-size:4vh;margin:0 0 2vh}.fairshow "
      ".verdict{font-size:6vh;font-weight:800;color:#fc3}.fairshow .small{font-size:3vh;color:#abd}</style>"
      "<h1>Track fairness</h1>";
  if (f.heats == 0) return out + "<p class=\"verdict\">No heat decided on the track yet</p></section>\n";
  out += "<p>" + Counts(f) + "</p><p>" + Share(f) + "</p><p class=\"verdict\">" + Verdict(f) + "</p><p>" + Averages(f) +
         "</p><p>" + Rematches(f) + "</p><p class=\"small\">" + Reach(f) + "</p></section>\n";
  return out;
}

}  // namespace slop::board
