#include "host/records/places/own_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/records/places/user_folders.h"

namespace host {
namespace {

constexpr const char* Link = "a symbolic link, not followed";
constexpr const char* NotRegular = "not a regular file";

}  // namespace

std::string PlantedAt(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return "";
  if (S_ISLNK(info.st_mode)) return Link;
  return S_ISREG(info.st_mode) ? "" : NotRegular;
}

int OpenOwnFile(const std::string& path, int flags, mode_t mode, std::string& why) {
  // A FIFO or a device is refused before it is opened (an open may wait, or act on the device);
  // the opened file is looked at again, should something have taken the name meanwhile.
  why = PlantedAt(path);
  if (!why.empty()) {
    errno = why == Link ? ELOOP : EINVAL;
    return -1;
  }
  const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) {
    const int error = errno;
    why = PlantedAt(path);
    if (why.empty()) why = std::strerror(error);
    errno = error;
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    why = NotRegular;
    errno = EINVAL;
    return -1;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::string InResolvedFolder(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  char* folder = ::realpath(ParentOf(path).c_str(), nullptr);
  if (folder == nullptr) return path;
  const std::string resolved = folder;
  std::free(folder);
  return (resolved == "/" ? "" : resolved) + "/" + name;
}

}  // namespace host
