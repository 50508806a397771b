#pragma once
// The history as the drill reads it, when it first needs it (the first question for --focus, the
// answer that reaches the goal for --goal), long after the title box: bounded queries on the
// indexes of schema version 2 (history_schema), a few index lookups and rows however many answers
// the file holds. A file of version 1 (one this Tonaril has not written yet, or may not write) has
// not those indexes: its answers are read through once instead.
//
// Each reading opens the file read only and leaves out the run's own session. The rows are checked
// as ReadHistory checks them, and one out of range is passed over. A file that cannot be read
// (missing, locked past a short wait, damaged where the reading goes, not a history, newer) gives
// what no history gives.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/records/history/focus_weights.h"
#include "host/records/history/stats_tables.h"
#include "host/records/keys/musical_key.h"

namespace host {

// An answer of the course as its criterion weighs it.
struct CourseRow {
  int QuestionNote = 0;
  bool Correct = false;
  uint32_t ResponseMs = 0;
  int Replays = 0;
};

// Where the course stands in the history: the level of its last answer, and that level's last
// answers, oldest first; Level 0 when no answer of the course is kept.
struct KeptCourse {
  int Level = 0;
  std::vector<CourseRow> Answers;
};

class RecentHistory {
 public:
  // How long a reading waits for a lock another program holds: the drill waits for it.
  static constexpr int BusyMs = 250;

  // ownSession: the run's session in the file, 0 while it has none. Asked once the reading holds
  // its snapshot of the file: a session opened after that has no answers in the snapshot.
  RecentHistory(std::string path, std::function<int64_t()> ownSession);

  // The last FocusWindow answers on each pitch class, oldest first, added to a tally: of the
  // answers outside a key. With keyed, those asked in a key instead, of any key and either mode,
  // on each degree, each tallied on the set's pitch class that stands for it in that mode.
  FocusTally LastAnswers(std::optional<KeyMode> keyed = std::nullopt) const;
  // Of the sessions with answers, the last (the latest started) whose last answer was on a
  // practice set of noteCount notes, and in a key (keyed) or not as asked, tallied as Tabulate
  // tallies it; none when there is none.
  std::optional<SessionTally> LastSessionOn(int noteCount, bool keyed = false) const;
  // The course's last level and at most count of its answers at that level, down the index of
  // schema version 3; none in a file of an earlier version, which has no course. Of the course
  // outside a key; with keyed, of the course in a key (any key and mode, from version 4 on), each
  // answer's QuestionNote then the set's pitch class that stands for its degree in that mode.
  KeptCourse LastCourse(int count, std::optional<KeyMode> keyed = std::nullopt) const;

 private:
  std::string Path;
  std::function<int64_t()> OwnSession;
};

}  // namespace host
