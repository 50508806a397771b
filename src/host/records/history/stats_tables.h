#pragma once
// The figures --stats shows, from the answers read: per pitch class, the confusions, and per day.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "host/records/places/civil_date.h"
#include "host/records/history/course_stats.h"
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
  CourseStats Course;  // the course's answers (of every practice set), from a reading of their own
};

// The figures collected an answer at a time, for a history read without keeping its answers: of
// each answer only its response time and the tables' rows it counts in (12 bytes), for the medians
// at the end. Answers whose notes are not MIDI notes are counted in DamagedRows and kept out of
// every table.
class StatsCollector {
 public:
  void Add(const StoredAnswer& answer);
  // The figures of the answers added; once.
  HistoryStats Done();

 private:
  struct Count {
    int Answers = 0;
    int Right = 0;
    void Add(bool correct) {
      ++Answers;
      Right += correct;
    }
  };
  // An answer as the medians need it: its time and its rows (day, then pitch class, in one word).
  struct Kept {
    uint32_t Ms;
    uint32_t Session;
    uint32_t DayAndPitchClass;
  };
  static constexpr uint32_t NoDay = (1u << 28) - 1;  // its time has no date

  uint32_t DayOf(const std::string& answeredAt);
  uint32_t SessionOf(const StoredAnswer& answer);

  HistoryStats Stats;
  Count Total;
  std::array<Count, 12> Notes;
  std::map<std::tuple<int, int, int>, uint32_t> DayIndex;  // the days in order, and their rows
  std::vector<Count> Days;
  std::map<int64_t, uint32_t> SessionIndex;  // the sessions by id, and their rows
  std::vector<SessionTally> Sessions;
  std::deque<Kept> Answers;  // in pieces, so that the growth never holds two copies
  std::string LastDayText;   // the day the last answer's time began with, and its row
  uint32_t LastDay = NoDay;
  int64_t LastSession = 0;
  uint32_t LastSessionRow = UINT32_MAX;
};

// The figures of answers read before (a collector over them).
HistoryStats Tabulate(const std::vector<StoredAnswer>& answers);

}  // namespace host
