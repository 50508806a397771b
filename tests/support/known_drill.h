#pragma once
// A drill with known answers for the scripted PC: through the start-up menus with Enter (notes C
// and D, octaves 3 to 6), then each answer as given, each after its own replays and its own time to
// answer, and Q at the next question. What was asked and answered is noted as the script runs.
#include <cstdint>
#include <vector>

#include "support/scripted_pc.h"

namespace tonaril::test {

struct DrillAnswer {
  int Shift = 0;              // semitones from the question's note: 0 or 12 is right, 1 is wrong
  int Replays = 0;            // Space before the answer, each heard to its end
  uint32_t ResponseMs = 500;  // from the end of the note's last play to the answer
  int EscAfterPlay = 0;  // a wrong answer: Esc during this play of the comparison (1..5), 0: none
};

struct PlayedAnswer {
  int QuestionNumber = 0;
  int QuestionNote = 0;
  int AnswerNote = 0;
  uint64_t AtMicros = 0;  // virtual time of the answer's note-on
};

// Scripts the drill. played fills in as the program runs; it must live until the run ends.
void ScriptKnownDrill(ScriptedPc& pc, const std::vector<DrillAnswer>& answers,
                      std::vector<PlayedAnswer>& played);

// Note-ons (velocity above 0) that left the card so far.
int NoteOnsPlayed(const ScriptedPc& pc);

}  // namespace tonaril::test
