#pragma once
// A /dev/shm of the test process's own, and of what it starts. JACK keeps everything its servers
// and clients share in /dev/shm: the registry of servers (eight slots for the machine), the
// metadata database, the semaphores, and the sockets, a client's named after the client and the
// user alone. Two clients of the same name joining two servers at the same moment (the program's
// "Tonaril" in two tests) take over each other's socket, and one of them is refused ("Cannot open
// Tonaril client"), or its server is left waiting for an answer on a socket nobody reads. In a
// mount namespace of its own, with an empty tmpfs on /dev/shm, a test's JACK meets no other's.
// Where the process may not have one (no user namespaces), it keeps the machine's /dev/shm.
// The counterpart of private_shm in tests/system/midi_system_test.py.
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <string>

namespace tonaril::test {

namespace detail {

inline bool WriteProcFile(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

inline bool EnterPrivateShmOnce() {
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWNS) != 0) {
    // Not allowed to as this user: a user namespace of its own first, where the user stays the
    // same (so that the files it makes elsewhere are still the user's).
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) +
                                                 " 1") ||
        !WriteProcFile("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) +
                                                 " 1"))
      return false;
  }
  // Nothing mounted here reaches the machine's mounts.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  return mount("tonaril-test-shm", "/dev/shm", "tmpfs", MS_NOSUID | MS_NODEV, "mode=1777") == 0;
}

}  // namespace detail

// True when the process has a /dev/shm of its own (from the first call on; the process's later
// threads and children share it). Called before the process starts a thread: a process of
// several threads may not enter a user namespace.
inline bool EnterPrivateShm() {
  static const bool entered = detail::EnterPrivateShmOnce();
  return entered;
}

}  // namespace tonaril::test
