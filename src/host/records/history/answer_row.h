#pragma once
// One answered question as the history keeps it: the program's record of it, taken field by field
// (the host never sees the program's types).
#include <cstdint>

namespace host {

struct AnswerRow {
  uint32_t Answer = 0;        // the run's first answer is 1
  int QuestionNumber = 0;     // the "Note Number" on the screen
  uint64_t AnsweredAtMs = 0;  // on the PC's clock, since the midnight the run's day began
  int QuestionNote = 0;       // MIDI note numbers
  int AnswerNote = 0;
  bool Correct = false;
  uint32_t ResponseMs = 0;  // from the end of the question note to the answer
  int NoteCount = 0;        // the practice set's size
  int LowOctave = 0;
  int OctaveCount = 0;
  int Patch = 0;
  int Replays = 0;           // plays of the note beyond the first
  int ComparisonPlays = -1;  // after a wrong answer 1..7, -1 while unknown; 0 when Right
};

// The row of the program's record of an answer: the same fields by the same names. (A template, so
// that the host needs none of the program's headers; the program's entry instantiates it.)
template <class Record>
AnswerRow RowOf(const Record& record) {
  AnswerRow row;
  row.Answer = record.Answer;
  row.QuestionNumber = record.QuestionNumber;
  row.AnsweredAtMs = record.AnsweredAtMs;
  row.QuestionNote = record.QuestionNote;
  row.AnswerNote = record.AnswerNote;
  row.Correct = record.Correct;
  row.ResponseMs = record.ResponseMs;
  row.NoteCount = record.NoteCount;
  row.LowOctave = record.LowOctave;
  row.OctaveCount = record.OctaveCount;
  row.Patch = record.Patch;
  row.Replays = record.Replays;
  row.ComparisonPlays = record.ComparisonPlays;
  return row;
}

}  // namespace host
