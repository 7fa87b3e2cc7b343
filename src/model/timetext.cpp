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

}  // namespace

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
