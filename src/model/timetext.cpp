#include "model/timetext.h"

#include <algorithm>

namespace slop {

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
