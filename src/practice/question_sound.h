#pragma once
// The sound of a question beyond its note, which the host may give: the General MIDI patch the
// question sounds on, and steps the program plays before the note on its own channel (a note the
// learner has just earned, a cadence, a reference note). Each time the question's note is about to
// play (its first play and each replay) the host's hook is asked; the program sends the program
// change first when the channel has another patch, plays the steps (each up to four notes at once,
// or a rest, for its length), then the note, all through its own MIDI path as PlayNote plays. The
// patch stays for the comparison after a wrong answer; at the question's end (before the next
// question or a menu) the channel goes back to the settings' patch. With no hook installed none of
// this happens: the MIDI output is byte for byte what it was.
#include <array>
#include <cstdint>

constexpr int SoundStepNotes = 4;
constexpr int QuestionSoundSteps = 8;

struct SoundStep {
  std::array<uint8_t, SoundStepNotes> Notes{};  // MIDI notes sounding together
  uint8_t NoteCount = 0;                        // 0: a rest
  uint16_t LengthMs = 0;
};

// What the host is told before a play of the question's note.
struct QuestionCue {
  uint8_t Note = 0;           // the question's MIDI note
  int Play = 1;               // 1 for the first play, 2 for the first replay, ...
  uint8_t SettingsPatch = 0;  // the patch the settings give the channel
  int16_t NoteLengthMs = 0;   // the settings' note length
};

// What the host gives back: the patch (-1: the settings' own, nothing sent) and the steps.
struct QuestionSound {
  int Patch = -1;
  std::array<SoundStep, QuestionSoundSteps> Steps{};
  int StepCount = 0;
};

// Called on the program's thread; it must return at once (the drill waits for it). sound comes in
// with no steps and the settings' patch.
using QuestionSoundSource = void (*)(void* context, const QuestionCue& cue, QuestionSound& sound);

// Asked again and again while the program waits for an answer (on the program's thread, at once):
// whether the host, taking a key of its own, wants the question played again. The program then
// plays it as a replay (<Space>) plays it, and the sound source is asked for it as for one.
using PlayAgainSource = bool (*)(void* context);

struct QuestionSoundState {
  QuestionSoundSource Source = nullptr;  // the host's; survives the module reset at start-up
  void* Context = nullptr;
  PlayAgainSource Again = nullptr;  // the host's, kept likewise
  void* AgainContext = nullptr;
  int Plays = 0;  // of the current question's note
  // What the program last gave the channel for a question; -1: the settings' patch.
  int ChannelPatch = -1;
};
extern QuestionSoundState QuestionSounds;

// The host's hook (nullptr: none). Installed before the program starts.
void SetQuestionSoundSource(QuestionSoundSource source, void* context);
// The host's hook for a play asked in the wait for an answer (nullptr: none, never asked).
void SetPlayAgainSource(PlayAgainSource source, void* context);
// Whether the host wants the question played again now; with no hook, never.
bool PlayAgainAsked();
// A play of the question's note: the host's patch and steps first when it gave any.
void PlayQuestionNote(uint8_t note);
// The question is over: the channel back on the settings' patch if the question changed it, and
// the next question's plays counted afresh.
void EndQuestionSound();
// The patch the current question sounds on: the host's, or the settings' own.
uint8_t QuestionPatch();
