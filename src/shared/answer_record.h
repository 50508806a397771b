#pragma once
// One answered question: what the practice loop hands over for each answer, and what the host's
// history keeps, writes and reads back, the same record on both sides.
#include <cstdint>

// Milliseconds on the PC's clock since the midnight before the run started; past a midnight the
// count goes on.
using PcClockMs = uint64_t;

struct AnswerRecord {
  uint32_t Answer = 0;         // 1 for the run's first answer, and so on
  int16_t QuestionNumber = 0;  // the "Note Number" on the screen
  PcClockMs AnsweredAtMs = 0;  // when the note-on's note number arrived
  uint8_t QuestionNote = 0;    // CurrentNote, a MIDI note number
  uint8_t AnswerNote = 0;      // AnswerNote, 0..127
  bool Correct = false;        // the pitch classes match
  uint32_t ResponseMs = 0;     // from the end of the question note's last play to the answer
  int16_t NoteCount = 0;       // the practice set's size
  int16_t LowOctave = 0;
  int16_t OctaveCount = 0;
  uint8_t Patch = 0;
  uint16_t Replays = 0;          // plays of the note beyond the first (Space or another key)
  int16_t ComparisonPlays = -1;  // after a wrong answer: -1 while it plays, then 1..7; 0 when Right
  // The host's, not the program's: the course's level the question was asked at; 0 outside it.
  int16_t CourseLevel = 0;
  // The host's too: the key the question was asked in, its tonic as a place on the line of fifths
  // from C (G 1, F -1: the tonic as spelled), NoKey outside a key; and its mode.
  static constexpr int8_t NoKey = INT8_MIN;
  int8_t KeyFifths = NoKey;
  bool KeyMinor = false;
  // The note played before the question for reference; -1 for none.
  int16_t ReferenceNote = -1;
};
