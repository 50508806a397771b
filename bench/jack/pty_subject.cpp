/*
 * Runs a program on a pseudo-terminal and records when its output arrives, so that the appearance
 * of a text can be timed. A reader thread appends to Output and notes each piece's arrival, while
 * WaitFor searches the same data; Lock guards Output, Pieces and Closed between them. Separate
 * functions read per-thread CPU cost from /proc and subtract two such readings.
 */
#include "pty_subject.h"

#include <dirent.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>

namespace jackbench {

uint64_t NowMicros() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1'000'000 + static_cast<uint64_t>(t.tv_nsec) / 1000;
}

PtySubject::PtySubject(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::string& dir) {
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 80;
  // Stamped before the fork, so times measured from Started include process creation and exec.
  Started = NowMicros();
  Child = forkpty(&Master, nullptr, nullptr, &size);
  if (Child == 0) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // execv does not search PATH, so argv[0] must be a path; a relative one is resolved from dir,
    // after the chdir.
    execv(args[0], args.data());
    _exit(127);
  }
  if (Child > 0) Reader = std::thread([this] { ReadLoop(); });
}

PtySubject::~PtySubject() {
  Terminate();
  if (Master >= 0) close(Master);  // ends the reader's read
  if (Reader.joinable()) Reader.join();
}

void PtySubject::ReadLoop() {
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(Master, buffer, sizeof buffer);
    // Taken before the lock, so time spent waiting for a searcher does not count as arrival time.
    const uint64_t now = NowMicros();
    if (n < 0 && errno == EINTR) continue;
    std::lock_guard guard(Lock);
    // On Linux, reading the master fails with EIO once no process holds the other side, so an
    // error ends the loop just like 0.
    if (n <= 0) {
      Closed = true;
      Arrived.notify_all();
      return;
    }
    Output.append(buffer, static_cast<size_t>(n));
    // Each entry pairs the total size after the piece with its time: pieces of 100 and 40 bytes
    // give (100, t1) and (140, t2).
    Pieces.emplace_back(Output.size(), now);
    Arrived.notify_all();
  }
}

std::optional<PtySubject::Seen> PtySubject::WaitFor(const std::string& text, size_t from,
                                                    int timeoutMs) {
  std::unique_lock guard(Lock);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // A match may begin before from but must end after it. With from 10 and a text of 5 bytes, the
  // search starts at 6, whose match would end at 11.
  size_t searchFrom = from > text.size() ? from - text.size() + 1 : 0;
  for (;;) {
    for (size_t at = Output.find(text, searchFrom); at != std::string::npos;
         at = Output.find(text, at + 1)) {
      const size_t end = at + text.size();
      if (end <= from) continue;
      // Finds the piece that brought the match's last byte, the first whose total reaches end.
      // With totals 100 and 140, end 100 gives the first piece and end 101 the second.
      const auto piece =
          std::lower_bound(Pieces.begin(), Pieces.end(), std::make_pair(end, uint64_t{0}));
      return Seen{end, piece->second};
    }
    // Steps back by one byte less than the text, since a match may be split between pieces: with
    // 140 bytes and a text of 5, the search resumes at 136.
    if (Output.size() >= text.size())
      searchFrom = std::max(searchFrom, Output.size() - text.size() + 1);
    if (Closed) return std::nullopt;
    if (Arrived.wait_until(guard, deadline) == std::cv_status::timeout) return std::nullopt;
  }
}

size_t PtySubject::OutputSize() {
  std::lock_guard guard(Lock);
  return Output.size();
}

std::string PtySubject::Tail(size_t bytes) {
  std::lock_guard guard(Lock);
  std::string tail = Output.substr(Output.size() > bytes ? Output.size() - bytes : 0);
  for (char& c : tail) {
    // The cast matters where char is signed: UTF-8 bytes would be negative there and turn into
    // dots too.
    if (static_cast<unsigned char>(c) < 0x20) c = '.';
  }
  return tail;
}

void PtySubject::Type(const std::string& keys) {
  const ssize_t n = write(Master, keys.data(), keys.size());
  (void)n;
}

// True means the child ended within the timeout or was already gone; false means it took SIGKILL.
// Clearing Child makes a later call, such as the destructor's, return at once.
bool PtySubject::Terminate(int timeoutMs) {
  if (Child <= 0) return true;
  kill(Child, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status;
  for (;;) {
    if (waitpid(Child, &status, WNOHANG) == Child) break;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(Child, SIGKILL);
      waitpid(Child, &status, 0);
      Child = -1;
      return false;
    }
    usleep(5000);
  }
  Child = -1;
  return true;
}

ProcessCost CostOf(pid_t pid) {
  ProcessCost cost;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (!dir) return cost;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    const pid_t tid = static_cast<pid_t>(std::atol(entry->d_name));
    const std::string base = tasks + "/" + entry->d_name;
    ThreadCost thread;
    std::ifstream(base + "/comm") >> thread.Name;
    std::ifstream(base + "/schedstat") >> thread.RunNanos;
    std::ifstream status(base + "/status");
    for (std::string line; std::getline(status, line);) {
      std::istringstream fields(line);
      std::string key;
      uint64_t value = 0;
      fields >> key >> value;
      if (key == "voluntary_ctxt_switches:" || key == "nonvoluntary_ctxt_switches:")
        thread.Switches += value;
    }
    cost[tid] = thread;
  }
  closedir(dir);
  return cost;
}

// Threads missing from either reading are left out, as they have no pair to subtract. A thread at
// 5 ms before and 7 ms after yields 2 ms.
ProcessCost CostBetween(const ProcessCost& before, const ProcessCost& after) {
  ProcessCost delta;
  for (const auto& [tid, later] : after) {
    const auto earlier = before.find(tid);
    if (earlier == before.end()) continue;
    ThreadCost d = later;
    d.RunNanos -= earlier->second.RunNanos;
    d.Switches -= earlier->second.Switches;
    delta[tid] = d;
  }
  return delta;
}

}  // namespace jackbench
