#pragma once
// Writes the history on a thread of its own, so that the drill never waits for the disk: the
// program's thread only copies an answer into a fixed-size lock-free ring and posts a semaphore
// (with wakes held, at the host's word once the screen shows the answer);
// the writer thread opens the file (the start-up waits for nothing; with OpenOnFirstWake not before
// the screen is up), then writes each answer as it comes, each a transaction of its own. While
// another program holds the file locked, each change goes to the journal beside it at once, synced,
// and goes into the history once the lock goes. When the file cannot be kept (it cannot be opened,
// it is damaged, it belongs to something else or to a later Tonaril, a write fails), the writer
// stops writing and says so once: a short hint for the status line, and a line for stderr at the
// end.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "host/records/places/civil_date.h"
#include "shared/answer_record.h"

namespace host {

class HistoryWriter {
 public:
  static constexpr size_t QueueSize = 1024;  // answers waiting for the disk; beyond, not kept

  struct Place {
    std::string File;
    bool MakeDirectories = false;       // create the file's missing directories (mode 0700)
    CivilDate Day;                      // the date the PC clock's midnight began
    std::string StartedAt;              // the session's start, local time
    std::string Version;                // this Tonaril's version
    std::function<void()> HintChanged;  // on the writer's thread, once Hint() changed
    // The file is opened once WakeWriter is first called (the host's first screen is up), a second
    // at most after the writer starts, so that the start-up has the cores and the disk to itself.
    bool OpenOnFirstWake = false;
  };

  explicit HistoryWriter(Place place);
  ~HistoryWriter();  // Finish with a short bound, if it was not called
  HistoryWriter(const HistoryWriter&) = delete;
  HistoryWriter& operator=(const HistoryWriter&) = delete;

  // Program thread: never blocks, locks or allocates.
  void Answered(const AnswerRecord& row);
  void ComparisonDone(const AnswerRecord& row);
  // Program thread. From now on an answer waits in the ring until WakeWriter, which the host calls
  // once the screen shows the answer: waking the writer costs the answer's way to the screen
  // nothing, and the row is written after the user saw the verdict.
  void HoldWakes() { WakesHeld = true; }
  void WakeWriter();

  // Any thread: "" while the history is kept (or still being opened), else a few words for the
  // status line.
  std::string Hint() const;
  // Writes what is queued, and what this run left in the journal once the file is no longer
  // locked, trying for at most bound, and ends the thread. Gives what the user should be told, one
  // line each, "" when all is well.
  std::string Finish(std::chrono::milliseconds bound = std::chrono::seconds(5));

  // For tests: waits at most bound until count changes were written or given up; false on timeout.
  bool WaitHandled(uint64_t count, std::chrono::milliseconds bound) const;
  // The session's id in the file; 0 until it is open, or when it could not be.
  int64_t Session() const;

  struct Shared;

 private:
  void Push(bool comparison, const AnswerRecord& row);

  std::shared_ptr<Shared> State;
  bool Finished = false;
  bool WakesHeld = false;
  bool Unwoken = false;  // an answer went into the ring since the writer was last woken
  bool Begun = false;    // the writer was told it may open the file
};

}  // namespace host
