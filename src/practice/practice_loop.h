#pragma once
// The practice loop: one question per pass, the wait for the answer, judging by pitch class, the
// score, the comparison after a wrong answer, and the exit handler that every end of the program
// runs.
#include <cstdint>
#include <random>

#include "pc/services/exit_chain.h"

struct ScoreCounters {
  int16_t QuestionNumber = 0;  // +1 for each note drawn
  int16_t AnswerCount = 0;     // +1 for each MIDI answer
  int16_t CorrectCount = 0;
  int16_t Streak = 0;
  int16_t LongestStreak = 0;
};

struct PracticeLoopState {
  ScoreCounters Score;
  uint8_t CurrentNote = 0;
  int16_t AnswerNote = 0;    // the MIDI answer's note, or -1 when the wait ended with a key
  // 1 for a MIDI answer; else the character, or an extended key's scan code
  uint8_t AnswerKey = 0;
  int16_t PlacedAnswer = 0;  // the wrong answer moved next to CurrentNote for the comparison
  std::mt19937 Generator;
  pc::ExitProc SavedExitProc = nullptr;
};
extern PracticeLoopState Practice;

// Seeds the random generator from the time of day.
void SeedRandom();
// 12 x LowOctave + a pitch class of the practice set + 12 x a random octave of the range. The
// octave is drawn first; the pitch class is the host's question source's choice when it installed
// one, else the second draw.
uint8_t RandomNote();
// Waits for a note-on on MIDI channel 1 or a key; sets AnswerKey, AnswerNote and AnswerCount.
void WaitForAnswer();
// The answer's pitch class placed from 6 semitones below to 5 above the correct note.
int16_t PlaceAnswer(uint8_t correctNote, int16_t answerNote);
// Plays the correct note and the answer by turns, labelling each at the cursor's place. Gives the
// number of plays: 7, or fewer when Esc stopped it.
int PlayComparison(uint8_t correctNote, uint8_t answerNote);
// Question after question until Esc or "Q", which save the settings and end the program.
[[noreturn]] void PracticeLoop();

// Installs MainExitHandler at the head of the exit chain.
void InstallMainExitHandler();
// Closes the MIDI interface, leaves "Bye" on a clean screen, then passes on down the chain.
void MainExitHandler();
