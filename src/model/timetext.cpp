#include "model/timetext.h"

#include <algorithm>
#include <cstdio>

namespace slop {

namespace {

// Writes `value` right-aligned in `width` characters with a '.' before the last
// `decimals` of them.
std::string FixedPoint(std::int64_t value, int width, int decimals) {
  char field[16];
  std::snprintf(field, sizeof field, "%*lld", width, static_cast<long long>(value));
  std::string text(field);
  return text.substr(0, static_cast<std::size_t>(width - decimals)) + "." +
         text.substr(static_cast<std::size_t>(width - decimals));
}

// The heat's time and speed texts.
void FormatHeatTime(const HeatCount& heat, std::string& timeText, std::string& speedText) {
  if (heat.ns < 0 || heat.passes <= 0) {
    timeText = " .000";
    speedText = "     ";
    return;
  }
  // Nanoseconds to milliseconds, a half going to the even neighbour.
  std::int64_t ms = heat.ns / 1'000'000;
  const std::int64_t rest = heat.ns % 1'000'000;
  if (rest > 500'000 || (rest == 500'000 && ms % 2 != 0)) ++ms;
  if (ms < 100) ms = 100;
  if (ms > 99999) ms = 99999;
  timeText = FixedPoint(ms, 5, 3);

  std::int64_t speed = 6818182 / ms;
  if (speed < 0) speed = 0;
  if (speed > 9999) speed = 9999;
  speedText = FixedPoint(speed, 4, 1);
}

// "+-3.2 ms": tenths of a millisecond, rounded up.
std::string TenthsBoundText(std::int64_t boundNs) {
  const std::int64_t tenths = (std::max<std::int64_t>(boundNs, 0) + 99'999) / 100'000;
  char text[32];
  std::snprintf(text, sizeof text, "\xF1%lld.%lld ms", static_cast<long long>(tenths / 10),
                static_cast<long long>(tenths % 10));
  return text;
}

std::string FineBoundText(std::int64_t boundNs) {
  const std::int64_t us = (std::max<std::int64_t>(boundNs, 0) + 999) / 1000;
  char text[32];
  std::snprintf(text, sizeof text, "\xF1%lld.%03lld ms", static_cast<long long>(us / 1000),
                static_cast<long long>(us % 1000));
  return text;
}

std::string UncertaintyNote(const HeatCount& heat) {
  if (heat.ns < 0 || heat.boundNs <= kExactBoundNs) return "";
  const std::string bound = TenthsBoundText(heat.boundNs);
  return heat.outcome == kTie ? "Too close to call within " + bound + ": re-run" : "Timing uncertain: " + bound;
}

std::string UnwatchedNote(const HeatCount& heat) {
  if (heat.unwatchedNs <= kWatchedNs) return "";
  const std::int64_t tenths = (heat.unwatchedNs + 99'999) / 100'000;
  char text[48];
  std::snprintf(text, sizeof text, "Unwatched %lld.%lld ms: re-run", static_cast<long long>(tenths / 10),
                static_cast<long long>(tenths % 10));
  return text;
}

std::string UnreadNote(const HeatCount& heat) {
  if (heat.blueUnread) return "Blue time could not be read: re-run";
  if (heat.goldUnread) return "Gold time could not be read: re-run";
  return "";
}

// `ms` is the heat's time as the screens and the records show it, to the millisecond.
std::string UnusualNote(const HeatCount& heat, std::int64_t ms, const std::vector<std::int64_t>& earlierMs) {
  if (heat.ns < 0 || heat.passes <= 0) return "";
  if (heat.ns < kShortestHeatNs) return kUnusualNote;
  if (earlierMs.size() < kUsualHeats) return "";
  std::vector<std::int64_t> sorted = earlierMs;
  const std::size_t mid = sorted.size() / 2;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(mid), sorted.end());
  // Twice the median, so that an even count's half-way value stays whole.
  std::int64_t twiceMedian = 2 * sorted[mid];
  if (sorted.size() % 2 == 0) {
    const std::int64_t below = *std::max_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(mid));
    twiceMedian = below + sorted[mid];
  }
  return 4 * ms < twiceMedian || ms > twiceMedian ? kUnusualNote : "";
}

}  // namespace

HeatTexts MakeHeatTexts(const HeatCount& heat, const std::vector<std::int64_t>& earlierMs) {
  HeatTexts texts;
  FormatHeatTime(heat, texts.time, texts.speed);
  texts.bound = FineBoundText(heat.boundNs);
  texts.uncertain = UncertaintyNote(heat);
  texts.unwatched = UnwatchedNote(heat);
  texts.unread = UnreadNote(heat);
  texts.unusual = UnusualNote(heat, TimeMs(texts.time), earlierMs);
  return texts;
}

std::int64_t TimeMs(const std::string& text) {
  std::size_t i = text.find_first_not_of(' ');
  if (i == std::string::npos) return 0;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  // Only digits and one point: no exponents, no "inf" or "nan" from a hand-made record.
  std::int64_t whole = 0;
  bool digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    digits = true;
    whole = std::min<std::int64_t>(whole * 10 + (text[i] - '0'), kMaxTimeMs);
  }
  std::int64_t fraction = 0;
  if (i < text.size() && text[i] == '.') {
    int places = 0;
    for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
      digits = true;
      if (places < 3) {
        fraction = fraction * 10 + (text[i] - '0');
        ++places;
      }
    }
    for (; places < 3; ++places) fraction *= 10;
  }
  if (!digits) return 0;
  const std::int64_t ms = std::min(whole * 1000 + fraction, kMaxTimeMs);
  return negative ? -ms : ms;
}

}  // namespace slop
