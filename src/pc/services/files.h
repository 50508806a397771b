#pragma once
// The PC's files: its disk is the real computer's file system, reached by name from the current
// directory. The services keep to the one safe way to use a file that may be anything: only a
// regular file is read, and a file is replaced whole or not at all.
#include <cstdio>
#include <string>

namespace pc {

// A regular file opened for reading. A name that is missing, no regular file (a FIFO, which would
// block the open; a device such as /dev/zero, which would never end) or not readable opens nothing,
// and every read then finds the end. The open never waits.
class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(const std::string& name);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  bool IsOpen() const { return File != nullptr; }
  // The next byte (0..255), or EOF at the end.
  int ReadByte();

 private:
  std::FILE* File = nullptr;
};

// Puts text in the file of that name (in the file it links to, when it is a link), replacing it
// whole or not at all, durably: the text reaches the disk before it takes the old file's place, and
// the new file keeps the old one's owner and mode. Where its directory allows no new file, the old
// file is written in place. Only a regular file the user may write is replaced. True when the text
// is in place; otherwise failure says why (the file and the system's reason).
bool ReplaceFile(const std::string& name, const std::string& text, std::string& failure);

}  // namespace pc
