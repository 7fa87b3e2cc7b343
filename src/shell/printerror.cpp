#include "shell/printerror.h"

#include <string>

namespace slop {

void PrintErrorHandler(Derby& d, int errorNumber) {
  const std::string number = (errorNumber >= 0 ? " " : "") + std::to_string(errorNumber);
  MenuDialog(d.kit, "Print Error " + number, "OK");
}

}  // namespace slop
