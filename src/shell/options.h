#pragma once
// The command line: options and the data directory words.
#include <cstdint>
#include <optional>
#include <string>

namespace slop {

struct Options {
  std::string track = "sim";
  std::string timer;    // --timer for a serial track; empty: its defaults
  std::string printer;  // empty: the system print spooler
  std::string sound = "auto";
  std::optional<std::uint64_t> seed;
  std::string dataDir = "DERBY";
  std::string importFile;      // --import: a roster into the name list, then end
  std::string exportFile;      // --export: the lists out as CSV, then end
  bool replace = false;        // --import may replace an existing name list
  bool useSavedHeats = false;  // every saved heat of the same pairing taken without asking
  bool help = false;
  bool version = false;
};

// Answers an empty text, or the reason the command line is refused.
std::string ParseOptions(int argc, const char* const* argv, Options& out);

// The data directory from the command tail (the positional words joined with a blank):
// leading blanks dropped, a final "/M" in any case removed with the blanks before it,
// "DERBY" when nothing is left. The rest is used as typed.
std::string DataDirFromTail(const std::string& tail);

const char* UsageText();

}  // namespace slop
