// The configuration file with the timing factor.
#include "tracktest/config.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "platform/files/files.h"
#include "ui/kit.h"

namespace slop {

namespace {
constexpr std::int64_t kDefaultFactor = 100;
// A factor beyond this is no measurement of any machine; it reads as no value.
constexpr double kLargestFactor = 2147483647.0;
// Far more than any first line the file can sensibly hold.
constexpr std::size_t kReadAtMost = 64 * 1024;
}  // namespace

std::int64_t ParseTimingFactor(const std::string& contents) {
  const std::string line = contents.substr(0, contents.find_first_of("\r\n"));
  std::string field = line.substr(0, line.find(','));
  std::size_t i = field.find_first_not_of(" \t");
  if (i == std::string::npos) return 0;
  // Sign, digits and a fraction: the form the file is written in, and hand edits of it.
  std::string number;
  if (field[i] == '+' || field[i] == '-') number += field[i++];
  bool digits = false;
  for (; i < field.size() && std::isdigit(static_cast<unsigned char>(field[i])); ++i) {
    number += field[i];
    digits = true;
  }
  if (i < field.size() && field[i] == '.') {
    number += field[i++];
    for (; i < field.size() && std::isdigit(static_cast<unsigned char>(field[i])); ++i) {
      number += field[i];
      digits = true;
    }
  }
  if (!digits) return 0;
  const double value = std::strtod(number.c_str(), nullptr);
  if (!(std::fabs(value) <= kLargestFactor)) return 0;
  return static_cast<std::int64_t>(std::nearbyint(value));  // halves to the even neighbour
}

namespace {
// The start of the file's contents: the value sits on its first line. Anything but an
// ordinary file (a FIFO nobody writes, a link to an endless device) reads as empty,
// and so does a file that cannot be opened.
std::string ReadStart(const std::string& path) {
  std::string out;
  ReadWholeFile(path, out, kReadAtMost);
  return out;
}
}  // namespace

void LoadTimingFactor(Derby& d) {
  std::int64_t factor = kDefaultFactor;
  // Make sure the file is there: an empty one stays behind until a calibration
  // writes a value, so the reminder comes at every start. A name already taken is left
  // alone, and a dangling symbolic link in its place is never followed.
  CreateEmptyFile(d.configPath);

  const std::string contents = ReadStart(d.configPath);
  if (contents.empty()) {
    // Missing, empty, or not readable: the operator can only act by calibrating.
    MenuDialog(d.kit, "Track timing not properly set! Run track test/configuration.", "OK");
  } else {
    factor = ParseTimingFactor(contents);
  }
  if (factor < 1) factor = kDefaultFactor;
  d.race.TimingFactor = factor;
}

bool SaveTimingFactor(Derby& d, std::int64_t factor) {
  std::string line = " ";
  line += std::to_string(factor);
  line += " \r\n";
  const int err = ReplaceFile(d.configPath, line);
  if (err == 0) return true;
  MenuDialog(d.kit, "Timing factor not saved: " + FileErrorText(err), "OK");
  return false;
}

}  // namespace slop
