#pragma once
// File existence, directory creation and the path syntax check. None of these ever
// raises an error or asks the operator anything.
#include <string>

namespace slop {

bool FileExists(const std::string& path);
void MakeDirectory(const std::string& path);
bool ValidPathName(const std::string& path);

}  // namespace slop
