#pragma once
// The figures --stats shows, from the answers read: per pitch class, the confusions, and per day.
#include <array>
#include <cstdint>
#include <vector>

#include "host/records/places/civil_date.h"
#include "host/records/history/history_database.h"
#include "host/records/history/history_reading.h"

namespace host {

struct Tally {
  int Answers = 0;
  int Right = 0;
  uint32_t MedianMs = 0;
  // Rounded to the nearest, a half up: 2 of 3 is 67.
  int PercentRight() const { return Answers ? (200 * Right + Answers) / (2 * Answers) : 0; }
};

struct NoteTally : Tally {
  int PitchClass = 0;
};

struct DayTally : Tally {
  CivilDate Date;
};

struct SessionTally : Tally {
  int64_t Session = 0;
  CivilDate Date;     // of its first answer
  int NoteCount = 0;  // the practice set of its last answer
};

struct HistoryStats {
  Tally Total;
  int Sessions = 0;
  CivilDate First, Last;
  std::vector<NoteTally> Notes;                     // the pitch classes asked, C first
  std::array<std::array<int, 12>, 12> Confusion{};  // answers by [asked][answered] pitch class
  std::vector<DayTally> Days;                       // the days with answers, oldest first
  int DamagedRows = 0;                              // answers with a note outside 0..127, left out
  std::vector<SessionTally> PerSession;             // the sessions with answers, oldest first
};

// Answers whose notes are not MIDI notes are counted in DamagedRows and kept out of every table.
HistoryStats Tabulate(const std::vector<StoredAnswer>& answers);

}  // namespace host
