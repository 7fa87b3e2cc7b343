#pragma once
// What the program answers the shell that started it.

namespace slop {

constexpr int kExitOk = 0;
constexpr int kExitInvalidPath = 1;  // and a data directory that could not be made
constexpr int kExitUsage = 2;
constexpr int kExitDevice = 3;
constexpr int kExitDirectoryInUse = 4;
// A roster refused, or a roster or list that could not be read or written: nothing
// was written.
constexpr int kExitNotWritten = 5;

}  // namespace slop
