// The replacement of a file, whole or not at all: a temporary file beside it, synced, renamed over
// it.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/services/files.h"

namespace pc {
namespace {

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n =
        ::pwrite(fd, text.data() + done, text.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string DirectoryOf(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return fileName.substr(0, slash);
}

std::string BaseNameOf(const std::string& fileName) {
  const size_t slash = fileName.rfind('/');
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

// Makes the rename itself durable; the new file is in place whether or not this succeeds.
void SyncDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Why a save failed, for the user: the file and the system's reason.
std::string Reason(const std::string& path, int error) {
  return path + ": " + std::strerror(error);
}

// The file a save of fileName writes: fileName itself or, when that is a symbolic link, the name at
// the end of its links, which need not exist yet. A relative link is read from its own directory.
std::optional<std::string> LinkedFile(const std::string& fileName, int& error) {
  constexpr int MaxLinks = 40;  // as many as the system follows in one path
  std::string path = fileName;
  for (int links = 0;; ++links) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno == ENOENT) return path;
      error = errno;
      return std::nullopt;
    }
    if (!S_ISLNK(info.st_mode)) return path;
    if (links == MaxLinks) {
      error = ELOOP;
      return std::nullopt;
    }
    std::vector<char> target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 255) + 1);
    const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<size_t>(n) >= target.size()) {  // gone, or changed while being read
      error = n < 0 ? errno : EAGAIN;
      return std::nullopt;
    }
    std::string next(target.data(), static_cast<size_t>(n));
    const size_t slash = path.rfind('/');
    if (next.empty() || next[0] != '/')
      next = (slash == std::string::npos ? "" : path.substr(0, slash + 1)) + next;
    path = next;
  }
}

// Temporary files are named "<file>.tmp.<process id>.<six letters or digits>": unique to each save,
// and telling whose save left them behind.
constexpr std::string_view TemporaryMark = ".tmp.";
constexpr size_t TemporaryLetters = 6;

// attempt counts the tries of one save, so that each name differs from the one before even when the
// clock has not moved.
std::string TemporaryName(const std::string& target, int attempt) {
  static constexpr char Letters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  uint64_t bits =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<uint64_t>(attempt + 1) * 0x9E3779B97F4A7C15u);
  std::string name = target + std::string(TemporaryMark) + std::to_string(::getpid()) + ".";
  for (size_t i = 0; i < TemporaryLetters; ++i) {
    bits ^= bits >> 31;
    bits *= 0xBF58476D1CE4E5B9u;
    bits ^= bits >> 29;
    name += Letters[bits % (sizeof Letters - 1)];
  }
  return name;
}

// The process id in a name that TemporaryName gave for a file named base; 0 when it is no such
// name.
pid_t TemporaryOwner(std::string_view name, const std::string& base) {
  if (!name.starts_with(base) || !name.substr(base.size()).starts_with(TemporaryMark)) return 0;
  name.remove_prefix(base.size() + TemporaryMark.size());
  const size_t dot = name.find('.');
  if (dot == std::string_view::npos || dot == 0 || dot > 9 ||
      name.size() - dot - 1 != TemporaryLetters)
    return 0;
  pid_t pid = 0;
  for (const char c : name.substr(0, dot)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  for (const char c : name.substr(dot + 1)) {
    if (!(c >= 'A' && c <= 'Z') && !(c >= 'a' && c <= 'z') && !(c >= '0' && c <= '9')) return 0;
  }
  return pid;
}

// Removes the temporary files that saves of target left behind when they died part-way (killed, or
// the machine went down): regular files of this user, named by TemporaryName after a process that
// no longer runs. Those of a save still under way in another process stay.
void RemoveDeadTemporaries(const std::string& target) {
  DIR* directory = ::opendir(DirectoryOf(target).c_str());
  if (directory == nullptr) return;
  const std::string base = BaseNameOf(target);
  const int dirFd = ::dirfd(directory);
  while (const dirent* entry = ::readdir(directory)) {
    const pid_t owner = TemporaryOwner(entry->d_name, base);
    if (owner <= 0 || owner == ::getpid()) continue;
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    struct stat info {};
    if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) continue;
    ::unlinkat(dirFd, entry->d_name, 0);
  }
  ::closedir(directory);
}

// A temporary file beside target, made new: whatever is already at a name is never opened.
int CreateTemporary(const std::string& target, std::string& tempName) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempName = TemporaryName(target, attempt);
    const int fd =
        ::open(tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The save a DOS program makes, used where no file can be made beside the old one (a directory the
// user may not write): the new text over the old, then the file cut behind it. A failure between
// the two leaves the new text followed by old bytes (which the settings file's reader never
// reaches: it stops after its eighth line).
bool SaveInPlace(const std::string& target, const std::string& text, bool exists,
                 std::string& failure) {
  const int fd = ::open(
      target.c_str(),
      O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (exists ? 0 : O_CREAT | O_EXCL),
      0666);
  if (fd < 0) {
    failure = Reason(target, errno);
    return false;
  }
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  if (!ok) errno = EINVAL;
  ok = ok && WriteAll(fd, text) && ::ftruncate(fd, static_cast<off_t>(text.size())) == 0 &&
       ::fsync(fd) == 0;
  const int error = errno;
  ok = (::close(fd) == 0) && ok;
  if (!ok) failure = Reason(target, error);
  return ok;
}

// The new file takes the old one's owner where the system lets it, and its permissions.
void TakeOwnerAndMode(int fd, const struct stat& old) {
  if (old.st_uid != ::geteuid() || old.st_gid != ::getegid()) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0)
      (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  ::fchmod(fd, old.st_mode & 0777);
}

}  // namespace

// The replacement goes to the file the name links to (a linked file stays linked), and only to a
// regular file the user may write. The new contents go to a temporary file of a name of its own
// beside it, reach the disk, and only then replace the old file in one rename, which keeps its
// owner and mode: a failure at any point leaves the old file as it was. Where no file can be made
// beside it, the old file is written in place.
bool ReplaceFile(const std::string& fileName, const std::string& text, std::string& failure) {
  failure.clear();
  int error = 0;
  const std::optional<std::string> linked = LinkedFile(fileName, error);
  if (!linked) {
    failure = Reason(fileName, error);
    return false;
  }
  const std::string& target = *linked;
  struct stat old {};
  const bool exists = ::lstat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT) {
    failure = Reason(target, errno);
    return false;
  }
  if (exists && !S_ISREG(old.st_mode)) {
    failure = target + " is not a regular file";
    return false;
  }
  if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    failure = Reason(target, errno);
    return false;
  }

  RemoveDeadTemporaries(target);
  std::string tempName;
  const int fd = CreateTemporary(target, tempName);
  if (fd < 0) return SaveInPlace(target, text, exists, failure);
  if (exists) TakeOwnerAndMode(fd, old);
  bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && std::rename(tempName.c_str(), target.c_str()) != 0) {
    failure = Reason(target, errno);
    ::unlink(tempName.c_str());
    return false;
  }
  if (!ok) {
    failure = Reason(tempName, error);
    ::unlink(tempName.c_str());
    return false;
  }
  SyncDirectory(DirectoryOf(target));
  return true;
}

}  // namespace pc
