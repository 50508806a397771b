#pragma once
// Answers a run could not write to its history because another program held the file locked past
// the run's end: kept beside the history in a plain text file (FILE.pending) until the next run
// adds them to the history before anything else. One line each, its fields between tabs, the first
// line naming the format and its version:
//
//   tonaril pending answers 1
//   run          SESSION STARTED VERSION      (SESSION: the run's id in the history, 0: none)
//   answer       ANSWER QUESTION ANSWERED_AT QUESTION_NOTE ANSWER_NOTE CORRECT RESPONSE_MS
//                NOTE_COUNT LOW_OCTAVE OCTAVE_COUNT PATCH REPLAYS COMPARISON_PLAYS
//                (COMPARISON_PLAYS -1: none yet)
//   comparison   ANSWER PLAYS
//
// Several runs may append to it, each under an exclusive lock (flock) and synced before it goes on;
// the run that adds it to the history holds the lock until it has removed the file.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "shared/answer_record.h"

namespace host {

struct PendingChange {
  bool Comparison = false;  // the comparison's plays for an answer given before
  AnswerRecord Row;
  std::string AnsweredAt;  // "YYYY-MM-DD HH:MM:SS.mmm", for an answer
};

struct PendingRun {
  int64_t Session = 0;
  std::string StartedAt;
  std::string Version;
  std::vector<PendingChange> Changes;
};

constexpr int JournalVersion = 1;

std::string JournalOf(const std::string& historyFile);

// Appends the run to the journal (created 0600), synced. False, with why, when it is not kept.
bool AppendPending(const std::string& journal, const PendingRun& run, std::string& why);

struct JournalTaking {
  int Answers = 0;       // answers added to the history
  int DamagedLines = 0;  // lines that were not one of the format's, or had a value out of range
  std::string Problem;   // why the journal was left where it is; "" when it was taken or absent
};

// Reads the journal under its lock and gives its runs to add; once add says they are in the
// history, removes it. A journal of a later version, or one that is not a journal, is left alone.
JournalTaking TakePending(const std::string& journal,
                          const std::function<bool(const std::vector<PendingRun>&)>& add);

}  // namespace host
