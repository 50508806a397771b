#include "host/sound/library_messages/stderr_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "host/sound/library_messages/quiet_libraries.h"

namespace host {
namespace {

// A line without end is kept in pieces of about this size.
constexpr size_t PieceLength = 4 * 160;

// glib's lines carry the process id and the time ("** (process:812): CRITICAL **: 08:19:10.431: "),
// which would make every run's message a new one.
std::string WithoutProcessAndTime(std::string line) {
  const auto process = line.find("(process:");
  if (process != std::string::npos) {
    const auto end = line.find(')', process);
    if (end != std::string::npos) line.erase(process, end + 2 - process);
  }
  const auto isTime = [&](size_t at) {
    if (at + 13 > line.size()) return false;
    for (size_t i : {0, 1, 3, 4, 6, 7, 9, 10, 11})
      if (!std::isdigit(static_cast<unsigned char>(line[at + i]))) return false;
    return line[at + 2] == ':' && line[at + 5] == ':' && line[at + 8] == '.' &&
           line[at + 12] == ':';
  };
  for (size_t at = 0; at + 13 <= line.size(); ++at) {
    if (isTime(at)) {
      line.erase(at, at + 14 <= line.size() && line[at + 13] == ' ' ? 14 : 13);
      break;
    }
  }
  return line;
}

// Until stop is readable; then what is left in the pipe and no more. A process started meanwhile
// may hold the pipe's writing end for its whole life, so its end is not waited for.
void KeepLines(int from, int stop) {
  std::string pending;
  char buffer[4096];
  pollfd watched[2] = {{from, POLLIN, 0}, {stop, POLLIN, 0}};
  bool stopping = false;
  for (;;) {
    if (!stopping && poll(watched, 2, -1) < 0 && errno != EINTR) break;
    stopping = stopping || (watched[1].revents & POLLIN);
    const ssize_t n = read(from, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (n < 0 && (errno != EAGAIN || stopping))) break;
    if (n < 0) continue;
    pending.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1))
      KeepLibraryMessage("", WithoutProcessAndTime(pending.substr(0, end)).c_str());
    if (pending.size() > PieceLength) {  // a line without end: kept in pieces
      KeepLibraryMessage("", pending.c_str());
      pending.clear();
    }
  }
  if (!pending.empty()) KeepLibraryMessage("", WithoutProcessAndTime(pending).c_str());
  close(from);
}

}  // namespace

StderrKept::StderrKept() {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  Stopped = eventfd(0, EFD_CLOEXEC);
  std::cerr.flush();
  std::fflush(stderr);
  Saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  // Writers wait when the pipe is full rather than lose what they write.
  const int flags = fcntl(ends[1], F_GETFL);
  if (Stopped < 0 || Saved < 0 || flags < 0 || fcntl(ends[1], F_SETFL, flags & ~O_NONBLOCK) < 0 ||
      dup2(ends[1], STDERR_FILENO) < 0) {
    if (Saved >= 0) close(Saved);
    if (Stopped >= 0) close(Stopped);
    Saved = Stopped = -1;
    close(ends[0]);
    close(ends[1]);
    return;
  }
  close(ends[1]);
  Reader = std::thread(KeepLines, ends[0], Stopped);
}

void StderrKept::Stop() {
  if (Saved < 0) return;
  std::cerr.flush();
  std::fflush(stderr);
  dup2(Saved, STDERR_FILENO);
  close(Saved);
  Saved = -1;
  const uint64_t one = 1;
  [[maybe_unused]] const auto written = write(Stopped, &one, sizeof one);
  if (Reader.joinable()) Reader.join();
  close(Stopped);
  Stopped = -1;
}

StderrMuted::StderrMuted() {
  std::cerr.flush();
  std::fflush(stderr);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) return;
  Saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (Saved >= 0) dup2(null, STDERR_FILENO);
  close(null);
}

StderrMuted::~StderrMuted() {
  if (Saved < 0) return;
  std::cerr.flush();
  std::fflush(stderr);
  dup2(Saved, STDERR_FILENO);
  close(Saved);
}

}  // namespace host
