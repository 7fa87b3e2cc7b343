#include "shell/slopster.h"

#include <cstdio>

namespace slop {

int SlopsterMain(int, char**) {
  std::printf("slopster %s\n", SLOPSTER_VERSION);
  return 0;
}

}  // namespace slop
