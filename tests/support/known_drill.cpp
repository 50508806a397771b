/*
 * Lays out a whole drill as script steps before the program runs; the steps themselves then record
 * what was asked and answered. They follow the program by a running total of note-ons, predicted
 * here from replays, shifts and Esc points and compared for equality, so a wrong prediction leaves
 * a step waiting.
 */
#include "support/known_drill.h"

#include <memory>
#include <string>

#include "practice/practice_loop.h"

namespace tonaril::test {

int NoteOnsPlayed(const ScriptedPc& pc) {
  int count = 0;
  for (const auto& m : pc.MidiOutMessages) {
    // In MIDI a note-on with velocity 0 means note-off, so it is left out; the mask accepts any
    // channel.
    if (m.size() == 3 && (m[0] & 0xF0) == 0x90 && m[2] > 0) ++count;
  }
  return count;
}

namespace {

// The question's prompt, once the note's play number `plays` (counted over the whole run) is over.
ScriptedPc& WhenPrompted(ScriptedPc& pc, int plays, const std::string& what) {
  return pc.WhenScreen(
      [plays](const ScriptedPc& p) {
        return NoteOnsPlayed(p) == plays && p.Row(9).starts_with("Play the note");
      },
      what);
}

}  // namespace

void ScriptKnownDrill(ScriptedPc& pc, const std::vector<DrillAnswer>& answers,
                      std::vector<PlayedAnswer>& played) {
  pc.When("Choose the Notes to Practice").Enter();
  pc.When("Choose the octave the notes will be played in").Enter();
  int plays = 0;  // note-ons the script has seen to so far
  int question = 0;
  for (const DrillAnswer& answer : answers) {
    ++question;
    const std::string name = "question " + std::to_string(question);
    for (int replay = 0; replay < answer.Replays; ++replay) {
      WhenPrompted(pc, ++plays, name + " played").After(300).Type(" ");
    }
    // This empty step makes the answer's delay start at the prompt, since After counts from the
    // moment the previous step ran.
    WhenPrompted(pc, ++plays, name + " played").Do([](ScriptedPc&) {}, "listen");
    pc.After(answer.ResponseMs)
        .Do(
            [&played, shift = answer.Shift, question](ScriptedPc& p) {
              // The question's note is known only when the step runs, not while the script is
              // built.
              const int note = Practice.CurrentNote + shift;
              played.push_back({question, Practice.CurrentNote, note, p.Clock().NowMicros()});
              const uint8_t bytes[] = {0x90, static_cast<uint8_t>(note), 64};
              p.Machine().FeedMidiIn(bytes, 3);
            },
            name + " answered");
    const bool right = answer.Shift % 12 == 0;
    if (right) continue;
    if (answer.EscAfterPlay > 0) {
      const int during = plays + answer.EscAfterPlay;
      pc.WhenScreen([during](const ScriptedPc& p) { return NoteOnsPlayed(p) == during; },
                    name + " comparison")
          .Esc();
      plays = during;
    } else {
      // A comparison heard to its end adds 7 note-ons: after a first question without replays,
      // plays goes from 1 to 8 and the next prompt waits for 9.
      plays += 7;
    }
    pc.When("Press <space> to continue . . .").Type(" ");
  }
  WhenPrompted(pc, ++plays, "the last question").Type("q");
}

}  // namespace tonaril::test
