#pragma once
// For tests of code that opens, reads and writes files: running it where a hang cannot take the
// test with it, as a user the file permissions apply to, and with every write failing.
#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

namespace tonaril::test {

struct ChildResult {
  bool Ended = false;  // false: still running at the bound, and killed
  int Code = -1;       // the exit code when it ended by itself
  std::string Text;    // what the child gave back through its out argument
};

// Runs what in a child process (a fork of this one) and waits for it, at most bound. The child's
// return value becomes its exit code and its out argument comes back as Text; what it does to files
// stays, what it does to memory does not.
ChildResult InChild(const std::function<int(std::string& out)>& what,
                    std::chrono::milliseconds bound = std::chrono::seconds(5));

// The user and group that an unprivileged child becomes (see BecomeUnprivileged).
uid_t UnprivilegedUid();
gid_t UnprivilegedGid();
// When this process runs as root, becomes the user "nobody" for good, so that file permissions
// apply (root passes them all). In a child only. False when that failed.
bool BecomeUnprivileged();

// While it lives, every write that would make a file of this process larger than zero bytes fails
// (EFBIG), as on a full disk: the file size limit is 0 and its signal ignored.
class WritesFail {
 public:
  WritesFail();
  ~WritesFail();
  WritesFail(const WritesFail&) = delete;
  WritesFail& operator=(const WritesFail&) = delete;

 private:
  unsigned long long SavedCurrent;
  unsigned long long SavedMaximum;
  void (*SavedHandler)(int);
};

}  // namespace tonaril::test
