/*
 * Times the user's answers and hands a record of each to the installed sink. Marks from the
 * practice loop store the play count, the note's end and the answer's arrival in AnswerHistory,
 * and HandOverAnswer builds the record from these, Practice and Settings. HandOverComparison
 * completes that same record, so it has to run before the next answer replaces it.
 */
#include "practice/answer_history.h"

#include "pc/services/dos_time.h"
#include "pc/services/timer.h"
#include "practice/practice_loop.h"
#include "practice/question_sound.h"
#include "shared/settings_record.h"
#include "shared/module_state.h"

AnswerHistoryState AnswerHistory;
static ModuleState AnswerHistoryReset([] {
  const AnswerSink sink = AnswerHistory.Sink;
  void* const context = AnswerHistory.SinkContext;
  AnswerHistory = {};
  AnswerHistory.Sink = sink;
  AnswerHistory.SinkContext = context;
});

namespace {

using pc::BiosTicksPerDay;
using pc::TimerCountsPerTick;
using pc::TimerHertz;

bool Recording() { return AnswerHistory.Sink != nullptr; }

void Hand(AnswerEvent event) {
  AnswerHistory.Sink(AnswerHistory.SinkContext, event, AnswerHistory.Last);
}

}  // namespace

void SetAnswerSink(AnswerSink sink, void* context) {
  AnswerHistory.Sink = sink;
  AnswerHistory.SinkContext = context;
}

// The tick count and the counter are two reads: when a tick passes between them, a counter that has
// just started over belongs to the later tick, one about to start over to the earlier.
PcClockMs ReadPcClockMs() {
  const uint32_t before = pc::BiosTickCount();
  // The counter runs down, so the counts passed since the tick are 65536 minus its value: 65526
  // gives 10, and the modulo turns a count of 0 into 0.
  const uint64_t phase = (TimerCountsPerTick - pc::LatchTimerCount()) % TimerCountsPerTick;
  const uint32_t after = pc::BiosTickCount();
  const uint32_t ticks = before == after || phase < TimerCountsPerTick / 2 ? after : before;
  // A tick count lower than the last one means midnight has passed. One reading adds at most one
  // midnight, so readings must come less than a day apart.
  if (ticks < AnswerHistory.LastTicks) ++AnswerHistory.Midnights;
  AnswerHistory.LastTicks = ticks;
  const uint64_t counts =
      (uint64_t{AnswerHistory.Midnights} * BiosTicksPerDay + ticks) * TimerCountsPerTick + phase;
  // Half of TimerHertz rounds to the nearest millisecond: one tick, 65536 counts or 54.9 ms, gives
  // 55.
  return (counts * 1000 + TimerHertz / 2) / TimerHertz;
}

void StartAnswerHistory() {
  if (Recording()) ReadPcClockMs();
}

void MarkQuestionDrawn() { AnswerHistory.Plays = 0; }

// Each replay overwrites the end time, so the response time runs from the last play.
void MarkQuestionNoteEnded() {
  if (!Recording()) return;
  ++AnswerHistory.Plays;
  AnswerHistory.NoteEndedAtMs = ReadPcClockMs();
}

void MarkAnswerArrived() {
  if (Recording()) AnswerHistory.AnsweredAtMs = ReadPcClockMs();
}

void HandOverAnswer(bool correct) {
  if (!Recording()) return;
  AnswerRecord& record = AnswerHistory.Last;
  // The running number is read before the record is cleared, since it continues from the previous
  // answer.
  const uint32_t number = record.Answer + 1;
  record = {};
  record.Answer = number;
  record.QuestionNumber = Practice.Score.QuestionNumber;
  record.AnsweredAtMs = AnswerHistory.AnsweredAtMs;
  record.QuestionNote = Practice.CurrentNote;
  record.AnswerNote = static_cast<uint8_t>(Practice.AnswerNote);
  record.Correct = correct;
  record.ResponseMs =
      static_cast<uint32_t>(AnswerHistory.AnsweredAtMs - AnswerHistory.NoteEndedAtMs);
  record.NoteCount = Settings.NoteCount;
  record.LowOctave = Settings.LowOctave;
  record.OctaveCount = Settings.OctaveCount;
  record.Patch = QuestionPatch();  // the settings' or the host's for this question
  record.Replays = AnswerHistory.Plays > 0 ? static_cast<uint16_t>(AnswerHistory.Plays - 1) : 0;
  // -1 stands until HandOverComparison puts in the number of plays.
  record.ComparisonPlays = correct ? 0 : -1;
  Hand(AnswerEvent::Answered);
}

void HandOverComparison(int plays) {
  if (!Recording()) return;
  AnswerHistory.Last.ComparisonPlays = static_cast<int16_t>(plays);
  Hand(AnswerEvent::ComparisonDone);
}
