// Row 25, the status line.
#include "ui/status.h"

#include "ui/kit.h"

namespace slop {

void ShowStatus(Kit& k, const std::string& message, int attr) {
  std::string line = " " + message;
  line.resize(kCols, ' ');
  FastPrint(k, line, kRows, 1, attr);
}

}  // namespace slop
