/*
 * Plays a question: asks the host's hook for a patch and steps, brings the channel to that patch,
 * sounds the steps, then hands the note to PlayNote. ChannelPatch remembers the last patch given,
 * so a replay on the same patch sends no program change. EndQuestionSound has to run between
 * questions, or the patch and the play count carry over into the next one.
 */
#include "practice/question_sound.h"

#include "midi/midi_messages.h"
#include "pc/services/dos_time.h"
#include "practice/program_midi.h"
#include "shared/module_state.h"
#include "shared/settings_record.h"

QuestionSoundState QuestionSounds;
// The hooks are copied out and put back, because they are installed before this reset runs; only
// the play count and the channel's patch start over.
static ModuleState QuestionSoundReset([] {
  const QuestionSoundState kept = QuestionSounds;
  QuestionSounds = {};
  QuestionSounds.Source = kept.Source;
  QuestionSounds.Context = kept.Context;
  QuestionSounds.Again = kept.Again;
  QuestionSounds.AgainContext = kept.AgainContext;
});

namespace {

constexpr uint8_t StepVelocity = 80;  // as the question's note

uint8_t Channel() { return static_cast<uint8_t>(Settings.MidiChannel & 0xFF); }

// The channel on this patch (-1: the settings'), unless it has it already.
void GiveChannel(int patch) {
  if (patch == QuestionSounds.ChannelPatch) return;
  QuestionSounds.ChannelPatch = patch;
  SendPatch(Settings.MidiChannel, static_cast<uint8_t>(patch < 0 ? Settings.Patch : patch));
}

void PlayStep(const SoundStep& step) {
  // Counts above four are cut to the array's size; a count of 0 skips both loops and leaves only
  // the delay.
  const int count = step.NoteCount < SoundStepNotes ? step.NoteCount : SoundStepNotes;
  for (int i = 0; i < count; ++i) NoteOn(Channel(), step.Notes[i], StepVelocity);
  pc::DelayMs(step.LengthMs);
  for (int i = 0; i < count; ++i) NoteOff(Channel(), step.Notes[i]);
}

}  // namespace

void SetQuestionSoundSource(QuestionSoundSource source, void* context) {
  QuestionSounds.Source = source;
  QuestionSounds.Context = context;
}

void SetPlayAgainSource(PlayAgainSource source, void* context) {
  QuestionSounds.Again = source;
  QuestionSounds.AgainContext = context;
}

bool PlayAgainAsked() {
  return QuestionSounds.Again != nullptr && QuestionSounds.Again(QuestionSounds.AgainContext);
}

void PlayQuestionNote(uint8_t note) {
  if (QuestionSounds.Source != nullptr) {
    const QuestionCue cue{note, ++QuestionSounds.Plays, Settings.Patch, Settings.NoteLength};
    QuestionSound sound;
    QuestionSounds.Source(QuestionSounds.Context, cue, sound);
    // The settings' own patch, given by number, is no change.
    const bool other = sound.Patch >= 0 && sound.Patch <= 127 && sound.Patch != Settings.Patch;
    // Called even when the hook gives no patch: if the first play gave 40 and a replay gives -1,
    // the settings' patch is sent here, before any step sounds.
    GiveChannel(other ? sound.Patch : -1);
    const int steps = sound.StepCount < QuestionSoundSteps ? sound.StepCount : QuestionSoundSteps;
    for (int i = 0; i < steps; ++i) PlayStep(sound.Steps[i]);
  }
  PlayNote(note);
}

void EndQuestionSound() {
  GiveChannel(-1);
  QuestionSounds.Plays = 0;
}

uint8_t QuestionPatch() {
  const int patch = QuestionSounds.ChannelPatch;
  return static_cast<uint8_t>(patch < 0 ? Settings.Patch : patch);
}
