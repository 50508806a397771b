#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pc/services/files.h"

namespace pc {

// The name is looked at before the open, so that a FIFO is never opened, and the open file again,
// should the name have changed into something else meanwhile; the open does not wait either.
ReadOnlyFile::ReadOnlyFile(const std::string& name) {
  struct stat info {};
  if (::stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || (File = ::fdopen(fd, "rb")) == nullptr)
    ::close(fd);
}

ReadOnlyFile::~ReadOnlyFile() {
  if (File) std::fclose(File);
}

int ReadOnlyFile::ReadByte() { return File ? std::fgetc(File) : EOF; }

}  // namespace pc
