// The parts every board page shares.
#include "board/pagekit.h"

#include "board/pages.h"

namespace slop::board {

std::string PageStart(const std::string& title, const char* css, const std::string& header) {
  std::string out;
  out.reserve(32768);
  out += "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<noscript><meta http-equiv=\"refresh\" content=\"5\"></noscript>\n"
         "<title>" + HtmlEscape(title) + "</title>\n<script src=\"/live.js\" defer></script>\n<style>";
  out += css;
  out += "</style></head>\n<body>\n<header>" + header + "<p id=\"live\"></p></header>\n<main id=\"board\">\n";
  return out;
}

std::string PageEnd(const std::string& footer) {
  std::string out = "</main>\n";
  if (!footer.empty()) out += "<footer>" + footer + "</footer>\n";
  return out + "</body></html>\n";
}

std::string HeatName(const std::string& group, int heat) { return group + " heat " + std::to_string(heat); }

std::string LossMarks(const EntrantView& e) {
  std::string marks;
  for (int i = 0; i < 3; ++i) marks += i < e.losses ? "\u25CF" : "\u25CB";  // filled and hollow circles
  std::string out = "<span class=\"marks\" title=\"" + std::to_string(e.losses) + " lost\">" + marks + "</span>";
  if (e.out && !e.place) out += " out";
  return out;
}

std::string PlaceText(int place) {
  switch (place) {
    case 1: return "First place";
    case 2: return "Second place";
    case 3: return "Third place";
    default: return "";
  }
}

std::string TimeText(const std::string& time) { return time.empty() ? time : time + " s"; }

std::string FromText(int from) {
  if (from > 0) return "Winner of heat " + std::to_string(from);
  if (from < 0) return "Loser of heat " + std::to_string(-from);
  return "";
}

}  // namespace slop::board
