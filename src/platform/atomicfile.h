#pragma once
// Replacing a file of the operator's data as a whole: the new contents go to a
// temporary file in the same directory, are flushed to the disk, and are renamed
// over the old file. A failure at any step leaves the old file as it was.
#include <string>

namespace slop {

// Answers an empty text on success, else the reason in words ("No space left on
// device"), with the temporary file removed.
std::string ReplaceFile(const std::string& path, const std::string& contents);

}  // namespace slop
