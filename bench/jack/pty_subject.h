#pragma once
// A program under measurement, run in a pseudo-terminal of its own (80 columns, 30 rows) as a user
// would run it in a terminal: its output is read as it comes, each piece with the time it came, and
// keys are typed into it. Also what the process costs: CPU time and context switches of all its
// threads, from /proc.
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace jackbench {

// Microseconds on CLOCK_MONOTONIC, the clock every time in the bench is taken on.
uint64_t NowMicros();

struct ThreadCost {
  std::string Name;
  uint64_t RunNanos = 0;
  uint64_t Switches = 0;  // voluntary and involuntary: each is a wakeup or a preemption
};

// Per thread id.
using ProcessCost = std::map<pid_t, ThreadCost>;

class PtySubject {
 public:
  struct Seen {
    size_t End = 0;      // offset just past the text in the output
    uint64_t Micros = 0;  // when the piece holding its last byte was read
  };

  // Starts argv in a new pseudo-terminal with the environment given added, in directory dir.
  // StartMicros is taken just before the fork.
  PtySubject(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::string& dir);
  ~PtySubject();  // SIGTERM, then SIGKILL after a bound
  PtySubject(const PtySubject&) = delete;
  PtySubject& operator=(const PtySubject&) = delete;

  pid_t Pid() const { return Child; }
  uint64_t StartMicros() const { return Started; }
  // The first occurrence of text that ends past offset from, waiting for it at most timeoutMs.
  std::optional<Seen> WaitFor(const std::string& text, size_t from, int timeoutMs);
  size_t OutputSize();
  // The last bytes of the output, control characters shown as dots (for failure messages).
  std::string Tail(size_t bytes);
  void Type(const std::string& keys);
  // Ends the program with SIGTERM and waits (bounded) for it; true when it ended.
  bool Terminate(int timeoutMs = 5000);

 private:
  void ReadLoop();

  pid_t Child = -1;
  int Master = -1;
  uint64_t Started = 0;
  std::mutex Lock;
  std::condition_variable Arrived;
  std::string Output;
  std::vector<std::pair<size_t, uint64_t>> Pieces;  // end offset of each piece read, and its time
  bool Closed = false;
  std::thread Reader;
};

ProcessCost CostOf(pid_t pid);
// What each thread present in both samples cost between them.
ProcessCost CostBetween(const ProcessCost& before, const ProcessCost& after);

}  // namespace jackbench
