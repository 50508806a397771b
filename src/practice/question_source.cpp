/*
 * Holds the host's three optional callbacks and checks each answer before passing it on. The
 * asking functions give -1 both for a missing callback and for an answer out of range, so callers
 * see one case.
 */
#include "practice/question_source.h"

#include "practice/practice_set.h"

// No module reset touches it: the host installs it before the program starts.
QuestionSourceState Questions;

void SetQuestionSource(QuestionSource source, void* context) {
  Questions.Source = source;
  Questions.Context = context;
}

int SourcedPitchIndex(int noteCount) {
  // PracticeOrder has 12 entries, so a larger count would invite the source to read past its end.
  if (Questions.Source == nullptr || noteCount < 1 || noteCount > 12) return -1;
  const int index = Questions.Source(Questions.Context, PracticeOrder.data(), noteCount);
  // With noteCount 5, indexes 0 to 4 pass and 5 becomes -1.
  return index >= 0 && index < noteCount ? index : -1;
}

void SetNoteSource(NoteSource source, void* context) {
  Questions.Notes = source;
  Questions.NotesContext = context;
}

bool HostChoosesNotes() { return Questions.Notes != nullptr; }

int SourcedNote(int lowOctave, int octaveCount, int drawnOctave) {
  if (Questions.Notes == nullptr) return -1;
  const int note = Questions.Notes(Questions.NotesContext, lowOctave, octaveCount, drawnOctave);
  // 0 is a valid note; only a negative result means none.
  return note >= 0 && note <= 127 ? note : -1;
}

void SetMovedNoteSource(MovedNoteSource source, void* context) {
  Questions.Moved = source;
  Questions.MovedContext = context;
}

int MovedNote(int pitchClass, int lowOctave, int octaveCount, int drawnOctave) {
  if (Questions.Moved == nullptr) return -1;
  const int note =
      Questions.Moved(Questions.MovedContext, pitchClass, lowOctave, octaveCount, drawnOctave);
  return note >= 0 && note <= 127 ? note : -1;
}
