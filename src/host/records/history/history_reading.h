#pragma once
// The history as --stats and the focus read it: every answer of the file, each value checked.
#include <cstdint>
#include <string>
#include <vector>

#include "host/records/history/history_database.h"

namespace host {

// The answers --stats reads.
struct StoredAnswer {
  std::string AnsweredAt;  // "YYYY-MM-DD HH:MM:SS.mmm"
  int QuestionNote = 0;
  int AnswerNote = 0;
  bool Correct = false;
  uint32_t ResponseMs = 0;
  int64_t Session = 0;
  int NoteCount = 0;  // the practice set's size
  int LowOctave = 0;
  int OctaveCount = 0;
};

struct HistoryReading {
  bool Missing = false;               // no file there
  HistoryFault Fault;                 // Problem None when read
  std::vector<StoredAnswer> Answers;  // in the order they were given
  int DamagedRows = 0;                // rows with a value out of its range, left out of Answers
};

// Reads the answers from the file without changing it. since: "YYYY-MM-DD" or "" for all;
// noteCount: 2..12, or 0 for every practice set. Only a regular file is opened (a FIFO would hold
// the reading up for ever). A row is taken only when every value is of its type and in its range
// (notes 0..127, times from 0, a practice set of 2..12 notes, octaves that fit the keyboard, a
// date); the others are counted, never used.
HistoryReading ReadHistory(const std::string& path, const std::string& since, int noteCount);

}  // namespace host
