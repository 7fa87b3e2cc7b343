#pragma once
// The configuration file: it keeps the timing factor between runs.
#include <cstdint>
#include <string>

#include "derby/derby.h"

namespace slop {

// Sets RaceData::TimingFactor from the file at Derby::configPath (100 when it holds no
// usable value). A missing or empty file is created empty and the operator is told
// that the track timing is not set.
void LoadTimingFactor(Derby& d);

// Replaces the file with `factor` as " 250 " CR LF. False when it could not be
// written: the operator is told why and the old file is left whole.
bool SaveTimingFactor(Derby& d, std::int64_t factor);

// The value of a factor file's contents: the first field of the first line rounded
// half to even, or 0 when it does not begin with a number.
std::int64_t ParseTimingFactor(const std::string& contents);

}  // namespace slop
