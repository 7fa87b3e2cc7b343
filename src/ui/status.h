#pragma once
// Row 25, the status line.
#include <string>

namespace slop {

struct Kit;

// Shows `message` on the status line in `attr` (attrs.h: Prompt, Good, Working, ...),
// blank-filled to the full width.
void ShowStatus(Kit& k, const std::string& message, int attr);

}  // namespace slop
