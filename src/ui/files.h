#pragma once
// File existence, directory creation and the path syntax check. None of these ever
// raises an error or asks the operator anything.
#include <string>

namespace slop {

// A regular file is at `path`; "*" and "?" in its last part match as wildcards.
bool FileExists(const std::string& path);
// Creates the directory; answers 0 or the error number, which a caller may ignore
// (one that is there already answers EEXIST).
int MakeDirectory(const std::string& path);
bool ValidPathName(const std::string& path);

}  // namespace slop
