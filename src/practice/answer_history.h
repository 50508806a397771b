#pragma once
// The hand-over of every answered question to whoever keeps a history of them. The practice loop
// marks the moments that matter (a question drawn, its note ended, an answer arrived) and, once the
// verdict is on the screen, hands a record of the answer to the sink the host installed; after a
// wrong answer's comparison, the same record again with the number of plays the comparison made.
// Everything comes from the program's own variables and the PC's clock (the BIOS tick count and the
// 8253's counter). With no sink installed the module does nothing at all, not even read the clock.
#include <cstdint>

#include "shared/answer_record.h"

enum class AnswerEvent : uint8_t {
  Answered,        // the verdict is on the screen
  ComparisonDone,  // a wrong answer's comparison is over: ComparisonPlays is set
};

// Called on the program's thread; it must return at once (the drill waits for it).
using AnswerSink = void (*)(void* context, AnswerEvent event, const AnswerRecord& record);

struct AnswerHistoryState {
  AnswerSink Sink = nullptr;  // survives the module reset at start-up: the host installs it before
  void* SinkContext = nullptr;
  uint32_t LastTicks = 0;  // the BIOS tick count last read, to count the midnights passed
  uint32_t Midnights = 0;
  PcClockMs NoteEndedAtMs = 0;
  PcClockMs AnsweredAtMs = 0;
  uint16_t Plays = 0;  // of the current question's note
  AnswerRecord Last;   // the answer last handed over
};
extern AnswerHistoryState AnswerHistory;

// The host's sink (nullptr: none). Installed before the program starts.
void SetAnswerSink(AnswerSink sink, void* context);

// Start-up: the clock's first reading, so that a midnight in the first question is counted.
void StartAnswerHistory();
// The practice loop's marks.
void MarkQuestionDrawn();
void MarkQuestionNoteEnded();
void MarkAnswerArrived();
// Hands over the answer just judged (CurrentNote, AnswerNote, Score, Settings, the question's
// patch).
void HandOverAnswer(bool correct);
// Hands over the last answer again once its comparison has made this many plays.
void HandOverComparison(int plays);

// The PC's clock now.
PcClockMs ReadPcClockMs();
