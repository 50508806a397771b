/*
 * Runs test code under conditions a normal process seldom meets. InChild forks, sends the child's
 * text back through a pipe and polls until the child ends or the bound passes. BecomeUnprivileged
 * changes the process for good and so belongs in such a child, while WritesFail puts back the
 * limit and signal handler it saved.
 */
#include "support/file_faults.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace tonaril::test {

namespace {

constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

}  // namespace

ChildResult InChild(const std::function<int(std::string& out)>& what,
                    std::chrono::milliseconds bound) {
  ChildResult result;
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return result;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return result;
  }
  if (pid == 0) {
    ::close(pipeFds[0]);
    std::string out;
    const int code = what(out);
    WriteAll(pipeFds[1], out);
    ::_exit(code);
  }
  ::close(pipeFds[1]);
  const auto deadline = std::chrono::steady_clock::now() + bound;
  int status = 0;
  pid_t ended = 0;
  while ((ended = ::waitpid(pid, &status, WNOHANG)) == 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (ended == 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  } else {
    // A child ended by a signal also leaves Ended false, with Code -1, but the text it wrote is
    // still read.
    result.Ended = WIFEXITED(status);
    result.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    char buffer[1024];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
      result.Text.append(buffer, static_cast<size_t>(n));
  }
  ::close(pipeFds[0]);
  return result;
}

uid_t UnprivilegedUid() { return ::geteuid() == 0 ? Nobody : ::geteuid(); }
gid_t UnprivilegedGid() { return ::geteuid() == 0 ? NoGroup : ::getegid(); }

bool BecomeUnprivileged() {
  if (::geteuid() != 0) return true;
  // The order matters: once setuid has given up root, the process may no longer change its groups.
  return ::setgroups(0, nullptr) == 0 && ::setgid(NoGroup) == 0 && ::setuid(Nobody) == 0;
}

WritesFail::WritesFail() {
  rlimit limit{};
  ::getrlimit(RLIMIT_FSIZE, &limit);
  SavedCurrent = limit.rlim_cur;
  SavedMaximum = limit.rlim_max;
  SavedHandler = ::signal(SIGXFSZ, SIG_IGN);
  // Only the soft limit drops. The hard limit stays, so the destructor can raise the soft one
  // again without root.
  limit.rlim_cur = 0;
  ::setrlimit(RLIMIT_FSIZE, &limit);
}

WritesFail::~WritesFail() {
  const rlimit limit{static_cast<rlim_t>(SavedCurrent), static_cast<rlim_t>(SavedMaximum)};
  ::setrlimit(RLIMIT_FSIZE, &limit);
  ::signal(SIGXFSZ, SavedHandler);
}

}  // namespace tonaril::test
