#pragma once
// The program's one way to its files: an owning descriptor, reading a file whole or in
// pieces, the atomic replace, what stands at a path, renaming without replacing,
// removing, and a directory held open for listing and removing inside it. Failures
// answer the system's error number (errno), or kNotOrdinaryFile; the folders above keep
// the numbers and turn them into words only where the operator is shown them.
#include <sys/types.h>

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace slop {

// Something other than an ordinary file (a FIFO, a device) stands where a file to be
// read was expected. Not a system error number.
inline constexpr int kNotOrdinaryFile = -1;

// The words for an error number of the file service ("No space left on device").
std::string FileErrorText(int err);

// An open file descriptor, closed when the handle goes.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  ~FileHandle();
  FileHandle(FileHandle&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  FileHandle& operator=(FileHandle&& other) noexcept;
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // Closes it now; answers 0 or the error number the system gave.
  int Finish();

 private:
  int fd_ = -1;
};

// How a file is opened for reading: non-blocking, so that a FIFO nobody writes in the
// file's place cannot hang the program; ordinary files only, so that a directory
// answers EISDIR and anything else kNotOrdinaryFile; and never through a symbolic link
// in the file's own place (one there answers kNotOrdinaryFile, whatever it points at),
// so that a link planted among the operator's files cannot make the program read, show
// or serve another file. Links among the directories above it are followed.
struct ReadRules {
  bool nonBlocking = true;
  bool regularOnly = true;
  bool followLinks = false;
};

int OpenToRead(const std::string& path, FileHandle& file, ReadRules rules = {});
// The next piece of the file, up to `size` bytes (an interrupted read is retried);
// `got` is 0 at the end of the file.
int ReadPiece(FileHandle& file, char* buf, std::size_t size, std::size_t& got);

// The file's contents, read in pieces of 4 KiB until the end, or until `out` holds at
// least `atLeast` bytes (the bound on what a reader keeps in memory).
int ReadWholeFile(const std::string& path, std::string& out,
                  std::size_t atLeast = std::numeric_limits<std::size_t>::max(), ReadRules rules = {});

// Replaces a file of the operator's data as a whole: the new contents go to a
// temporary file in the same directory, are flushed to the disk, and are renamed over
// the old file. A failure at any step leaves the old file as it was and the temporary
// file removed. Answers 0 or the error number.
int ReplaceFile(const std::string& path, const std::string& contents);

// The temporary file of a replacement is named after the file it replaces, with a
// marker of our own and six random letters or digits: ".slopster.lst.~slopster~Ab12Cd"
// for slopster.lst. No person names a file so, and the name says which file it was
// meant to become, so a clean-up can remove exactly the temporaries of the files it
// owns. (A very long name is cut in the temporary's name, so that it still fits.)
// The temporary is held under an exclusive flock until it has been renamed.
inline constexpr std::string_view kTemporaryMarker = ".~slopster~";
// A temporary of our naming for any file.
bool IsTemporaryName(std::string_view name);
// A temporary of our naming for the file called `fileName` (no directory part).
bool IsTemporaryNameOf(std::string_view name, std::string_view fileName);

// Creates an empty file at `path` unless the name is taken (a dangling link in its
// place is not followed). Answers 0, EEXIST or another error number.
int CreateEmptyFile(const std::string& path);

// Creates a directory (its parent must exist). Answers 0 or the error number.
int CreateDirectory(const std::string& path);

enum class FileKind { None, Regular, Directory, Link, Other };
// What stands at `path`; links are followed unless `followLinks` is false (then a link
// answers Link). Nothing there (ENOENT, ENOTDIR) is None and answers 0.
int FileKindAt(const std::string& path, FileKind& kind, bool followLinks = true);

// Renames `from` to `to` unless something already has the name `to` (EEXIST then).
// The one rule, also on a file system without no-replace renames: there the file gets
// its new name as a second link first (which cannot replace anything either) and loses
// the old one after; only where a file system has no links at all is the new name
// looked at before a plain rename. A crash between the two steps of the link leaves
// one file under both names, whole; a move journal (filemoves.h) clears the extra name.
int RenameWithoutReplacing(const std::string& from, const std::string& to);

// Which file a name leads to (a link is not followed): the device and inode number,
// which a rename keeps.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};
int IdentityAt(const std::string& path, FileIdentity& id);

// Removes the file at `path`; one already gone is no failure.
int RemoveFile(const std::string& path);

// A directory held open: its names are read and its entries removed through it, so
// every look and removal stays inside this directory whatever happens to its path.
class Directory {
 public:
  // Answers 0 or the error number (ENOENT, ENOTDIR when nothing or a file is there).
  int Open(const std::string& path);
  // The names in it, without "." and "..".
  int Names(std::vector<std::string>& names);
  // What the entry itself is (a link is not followed); None when it has gone.
  FileKind KindOf(const std::string& name);
  // Removes the entry; answers 0 or the error number (ENOENT when it had gone).
  int Remove(const std::string& name);
  // RenameWithoutReplacing between two entries of this directory.
  int Rename(const std::string& from, const std::string& to);
  // The entry's identity; false when nothing has the name.
  bool Identity(const std::string& name, FileIdentity& id);
  // The directory itself; false when it is not open.
  bool Identity(FileIdentity& id);
  // Makes the renames and removals inside it durable. Answers 0 or the error number.
  int Sync();
  int Descriptor() const { return dir_.Descriptor(); }

 private:
  FileHandle dir_;
};

}  // namespace slop
