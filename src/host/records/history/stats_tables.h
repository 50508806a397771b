#pragma once
// The figures --stats shows, from the answers read: per pitch class, the confusions, and per day;
// and of the answers asked in a key, per degree, the degrees' confusions, and per key.
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "host/records/places/civil_date.h"
#include "host/records/history/history_database.h"
#include "host/records/history/history_reading.h"
#include "host/records/keys/musical_key.h"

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

struct KeyTally : Tally {
  MusicalKey Key;  // as its first answer spelled it
};

struct DayTally : Tally {
  CivilDate Date;
};

struct SessionTally : Tally {
  int64_t Session = 0;
  CivilDate Date;     // of its first answer
  int NoteCount = 0;  // the practice set of its last answer
  bool Keyed = false;  // whether its last answer was asked in a key
};

struct HistoryStats {
  Tally Total;
  int Sessions = 0;
  CivilDate First, Last;
  // Of the answers outside a key: the pitch classes asked, C first; the answers by
  // [asked][answered] pitch class.
  std::vector<NoteTally> Notes;
  std::array<std::array<int, 12>, 12> Confusion{};
  // Of the answers in a key: the degrees asked, the tonic first (PitchClass: the semitones above
  // the tonic); the answers by [asked][answered] degree; the keys, by the tonic's pitch class from
  // C, major before minor.
  std::vector<NoteTally> Degrees;
  std::array<std::array<int, 12>, 12> DegreeConfusion{};
  std::vector<KeyTally> Keys;
  std::vector<DayTally> Days;                       // the days with answers, oldest first
  int DamagedRows = 0;                              // answers with a note outside 0..127, left out
  std::vector<SessionTally> PerSession;             // the sessions with answers, oldest first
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
  // An answer as the medians need it: its time and its rows (day, whether it was in a key, then
  // its pitch class or degree, in one word).
  struct Kept {
    uint32_t Ms;
    uint32_t Session;
    uint32_t DayAndPitchClass;
  };
  static constexpr uint32_t NoDay = (1u << 27) - 1;  // its time has no date
  static constexpr uint32_t InKey = 1u << 4;

  uint32_t DayOf(const std::string& answeredAt);
  uint32_t SessionOf(const StoredAnswer& answer);

  HistoryStats Stats;
  Count Total;
  std::array<Count, 12> Notes;
  std::array<Count, 12> Degrees;
  std::map<std::pair<int, int>, std::pair<MusicalKey, Count>> Keys;  // by tonic, then mode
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
