#pragma once
// A source of questions the host may install in place of the drill's plain choice of the pitch
// class. Given the practice set's pitch classes in the practice order, it gives the index of the
// one to ask; the octave is still the drill's own draw. With no source installed the drill draws as
// it always does, and this module is never asked.
#include <cstdint>

// Called on the program's thread; it must return at once (the drill waits for it).
using QuestionSource = int (*)(void* context, const uint8_t* pitchClasses, int count);

struct QuestionSourceState {
  QuestionSource Source = nullptr;
  void* Context = nullptr;
};
extern QuestionSourceState Questions;

// The host's source (nullptr: none). Installed before the program starts.
void SetQuestionSource(QuestionSource source, void* context);
// The index into the first noteCount pitch classes of the practice order that the source chose; -1
// when there is no source or it gave no index of the set.
int SourcedPitchIndex(int noteCount);
