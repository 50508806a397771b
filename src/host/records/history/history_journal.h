#pragma once
// Answers a run could not write to its history because another program held the file locked: kept
// beside the history in a plain text file (FILE.pending), each as soon as the history refused it,
// until the lock goes (the run adds them itself) or the next run adds them before anything else.
// One line each, its fields between tabs, the first line naming the format and its version:
//
//   tonaril pending answers 1
//   run          SESSION STARTED VERSION      (SESSION: the run's id in the history, 0: none)
//   answer       ANSWER QUESTION ANSWERED_AT QUESTION_NOTE ANSWER_NOTE CORRECT RESPONSE_MS
//                NOTE_COUNT LOW_OCTAVE OCTAVE_COUNT PATCH REPLAYS COMPARISON_PLAYS
//                (COMPARISON_PLAYS -1: none yet)
//   comparison   ANSWER PLAYS
//
// Several runs may append to it, each under an exclusive lock (flock), after a whole last line
// (a line cut short is cut off), and synced before it goes on; the run that adds it to the history
// holds the lock until it has removed the file. It is read in pieces, up to JournalLimitBytes.
#include <sys/types.h>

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
// Far more than the answers of years of practice behind a lock: a larger file is neither read nor
// added to, and is left as it is.
constexpr int64_t JournalLimitBytes = 16 << 20;
constexpr const char* JournalLimitText = "over 16 MiB, more than Tonaril reads";

std::string JournalOf(const std::string& historyFile);

// Where a run's last append ended, so that the next one goes on under the same run line when
// nothing came in between.
struct JournalTail {
  dev_t Device = 0;
  ino_t Inode = 0;
  int64_t End = -1;
  bool RunLine = false;  // the last append began with a run line of its own
};

// Appends the run's changes to the journal (created 0600), synced; with tail, under the run line
// the run's last append wrote when that is still the file's last. A last line cut short is cut off
// first, and a write that fails is undone. False, with why, when they are not kept.
bool AppendPending(const std::string& journal, const PendingRun& run, std::string& why,
                   JournalTail* tail = nullptr);

struct JournalTaking {
  int Answers = 0;       // answers read, and given to add
  int DamagedLines = 0;  // lines that were not one of the format's, or had a value out of range
  std::string Problem;   // why the journal was left where it is; "" when it was taken or absent
  bool Busy = false;     // another run held the journal: worth another try
};

// What takes a journal's runs into the history, in one transaction: Begin, then Add for each run
// in turn, a long run in pieces (continued: the piece goes on with the run of the piece before),
// then End (commit: every piece was added; else undo). Each false when it failed.
struct JournalAdding {
  std::function<bool()> Begin;
  std::function<bool(const PendingRun& piece, bool continued)> Add;
  std::function<bool(bool commit)> End;
};

// Reads the journal under its lock, in pieces, and gives its runs to adding; once End has
// committed them, removes it. A journal of a later version, one that is not a journal and one
// larger than JournalLimitBytes are left alone.
JournalTaking TakePending(const std::string& journal, const JournalAdding& adding);

}  // namespace host
