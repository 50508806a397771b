/*
 * Runs the drill: draws a note, shows and plays it, waits for a MIDI note or a key, then judges
 * the answer or acts on the key. The steps pass their results through the shared Practice state:
 * WaitForAnswer leaves the key and the note there, AskQuestion repeats until one of them ends the
 * question, and PracticeLoop reads them to choose the next step. The answer history is marked
 * along the way, and leaving goes through the exit chain, where MainExitHandler closes the
 * interface.
 */
#include "practice/practice_loop.h"

#include <string_view>

#include "midi/midi_messages.h"
#include "midi/mpu401_driver.h"
#include "pc/midi_bytes.h"
#include "pc/services/dos_time.h"
#include "pc/services/time_slice.h"
#include "practice/answer_history.h"
#include "practice/credits.h"
#include "practice/options_menu.h"
#include "practice/practice_set.h"
#include "practice/program_midi.h"
#include "practice/question_source.h"
#include "practice/question_sound.h"
#include "practice/settings.h"
#include "toolkit/console.h"
#include "toolkit/cursor.h"
#include "toolkit/keyboard.h"
#include "shared/module_state.h"

PracticeLoopState Practice;
// The reset also returns the generator to its default seed, so SeedRandom has to run after it.
static ModuleState PracticeLoopReset([] { Practice = {}; });

namespace {

constexpr int16_t NoteOnChannel1 = midi::StatusOf(midi::NoteOn, 0);
constexpr uint8_t MidiAnswer = 1;
constexpr uint8_t EscKey = 27;
constexpr uint8_t SpaceKey = 32;

// Both labels end in blanks, so when a one-letter name such as "C" is written over "C#", the
// column left over from the longer line is already blank.
constexpr std::string_view CorrectLabel = " (correct note)            ";
constexpr std::string_view AnswerLabel = " (your incorrect answer)   ";
static_assert(CorrectLabel.size() == 27 && AnswerLabel.size() == 27, "each label covers the other");

// 0..count-1; a range of one or none gives 0.
int RandomBelow(int count) {
  if (count <= 1) return 0;
  return std::uniform_int_distribution<int>(0, count - 1)(Practice.Generator);
}

// Leaves the interface in UART mode with every byte received from now on dropped.
void EndAnswerWait() {
  MidiReset();
  MpuDiscardInput();
  MpuReset();
  MpuFlush();
  MpuCommand(MpuEnterUartMode);
}

void WriteHeading() {
  WriteLine("Tonaril");
  WriteLine(CreditLine);
  EndLine();
}

void ShowQuestion() {
  const ScoreCounters& score = Practice.Score;
  ClearWindow();
  WriteHeading();
  WriteInteger(score.Streak);
  WriteText(" in a row correct, ");
  WriteInteger(score.LongestStreak);
  WriteLine("=longest streak");
  WriteInteger(score.CorrectCount);
  WriteText(" correct answers out of ");
  WriteInteger(score.AnswerCount);
  // Before the first MIDI answer there is nothing to divide by. The division drops the fraction: 2
  // correct out of 3 shows 66 percent.
  if (score.AnswerCount != 0) {
    WriteText(" (");
    WriteInteger(100L * score.CorrectCount / score.AnswerCount);
    WriteText(" percent)");
  }
  EndLine();
  EndLine();
  WriteText("Note Number ");
  WriteInteger(score.QuestionNumber);
  EndLine();
  EndLine();
  HideCursor();
  PlayQuestionNote(Practice.CurrentNote);
  // Marked straight after the note, so that writing the prompt below is not left out of the
  // response time.
  MarkQuestionNoteEnded();
  WriteLine("Play the note, or press <Space> to replay the note,");
  WriteLine("C to choose different notes to practice, O for Options Menu, or Q to quit");
}

bool EndsTheQuestion(uint8_t key) {
  return key == EscKey || key == 'C' || key == 'O' || key == 'Q';
}

// Shows and plays the question until the user answers on the MIDI keyboard or presses a key that
// leaves the question.
void AskQuestion() {
  for (;;) {
    ShowQuestion();
    // WaitForAnswer sets the note only for a MIDI answer, so -1 has to be put in before each wait;
    // it then tells a key from an answer.
    Practice.AnswerNote = -1;
    WaitForAnswer();
    ShowCursor();
    if (Practice.AnswerKey >= 'a' && Practice.AnswerKey <= 'z') Practice.AnswerKey -= 'a' - 'A';
    if (Practice.AnswerKey == SpaceKey) continue;
    // A key with no meaning here falls through to another pass, which shows and plays the same
    // question again just as <Space> does.
    if (EndsTheQuestion(Practice.AnswerKey) || Practice.AnswerNote != -1) return;
  }
}

// AnswerCount is not touched here: WaitForAnswer has already raised it, for right and wrong
// answers alike.
void CountCorrectAnswer() {
  ScoreCounters& score = Practice.Score;
  ++score.CorrectCount;
  ++score.Streak;
  if (score.Streak > score.LongestStreak) score.LongestStreak = score.Streak;
  WriteLine("Correct!");
  HandOverAnswer(true);
  Sound(150);
  WaitMs(10);
  NoSound();
  WaitMs(70);
}

void ShowWrongAnswer() {
  ClearWindow();
  Practice.Score.Streak = 0;
  Practice.PlacedAnswer = PlaceAnswer(Practice.CurrentNote, Practice.AnswerNote);
  HideCursor();
  WriteHeading();
  WriteLine("Wrong answer.");
  EndLine();
  WriteLine("Carefully listen to your answer and to the right answer.  Listen for the");
  WriteLine("slight difference in \"pitch color\" between these two notes.");
  EndLine();
  HandOverAnswer(false);
  const int plays =
      PlayComparison(Practice.CurrentNote, static_cast<uint8_t>(Practice.PlacedAnswer));
  HandOverComparison(plays);
  EndLine();
  EndLine();
  WriteLine("Press <space> to continue . . .");
  // Keys typed during the comparison are dropped, so that they do not skip this pause.
  FlushKeyboard();
  WaitKeyOrClick();
  ShowCursor();
}

}  // namespace

void SeedRandom() {
  const pc::TimeOfDay time = pc::GetTimeOfDay();
  // The seed is the hundredths of a second since midnight: 01:02:03.04 gives 372304.
  Practice.Generator.seed(((time.Hours * 60u + time.Minutes) * 60u + time.Seconds) * 100u +
                          time.Hundredths);
}

// Each source is asked in turn, and a negative result passes the choice on: a whole note, then an
// index into PracticeOrder, then a moved note. With no host choice, LowOctave 3, index 2 (pitch
// class 4) and octave 1 give 36 + 4 + 12 = 52.
uint8_t RandomNote() {
  const int octave = RandomBelow(Settings.OctaveCount);
  const int sourced = SourcedNote(Settings.LowOctave, Settings.OctaveCount, octave);
  if (sourced >= 0) return static_cast<uint8_t>(sourced);
  int index = SourcedPitchIndex(Settings.NoteCount);
  if (index < 0) index = RandomBelow(Settings.NoteCount);
  const int pitchClass = PracticeOrder[index];
  const int moved = MovedNote(pitchClass, Settings.LowOctave, Settings.OctaveCount, octave);
  if (moved >= 0) return static_cast<uint8_t>(moved);
  return static_cast<uint8_t>(12 * Settings.LowOctave + pitchClass + 12 * octave);
}

// The loop reads the queue as fast as it can while bytes wait; an empty queue gives the rest of the
// time slice back (the program has nothing to do until a byte or a key arrives). The wait for the
// note number behind a note-on gives way to a key as well, so that a status byte whose note never
// comes cannot hold the program.
void WaitForAnswer() {
  MpuQueueInput();
  MpuCommand(MpuEnterUartMode);
  Practice.AnswerKey = MidiAnswer;
  while (!KeyPressed()) {
    if (PlayAgainAsked()) {  // the host's key: the question again, as <Space> would
      EndAnswerWait();
      Practice.AnswerKey = SpaceKey;
      return;
    }
    const int16_t status = MpuGetByte();
    if (status < 0) pc::ReleaseTimeSlice();
    if (status != NoteOnChannel1) continue;
    while (!KeyPressed()) {
      const int16_t note = MpuGetByte();
      if (note < 0) pc::ReleaseTimeSlice();
      if (note < 0 || note > 127) continue;
      // The time is taken before EndAnswerWait, so that resetting the interface does not add to
      // the response time.
      MarkAnswerArrived();
      ++Practice.Score.AnswerCount;
      EndAnswerWait();
      Practice.AnswerNote = note;
      return;
    }
  }
  EndAnswerWait();
  Practice.AnswerKey = ReadKey();
  // An extended key arrives as 0 followed by its scan code, so a second read is needed.
  if (Practice.AnswerKey == 0) Practice.AnswerKey = ReadKey();
}

// Starts in the correct note's octave, then moves by 12 if the distance is too great. For correct
// note 60, answer 71 becomes 59; for 71, answer 60 becomes 72. A tritone ends up below: 66 against
// 60 becomes 54.
int16_t PlaceAnswer(uint8_t correctNote, int16_t answerNote) {
  int placed = correctNote / 12 * 12 + answerNote % 12;
  if (correctNote - placed > 6) placed += 12;
  if (placed - correctNote > 5) placed -= 12;
  return static_cast<int16_t>(placed);
}

int PlayComparison(uint8_t correctNote, uint8_t answerNote) {
  const int column = WhereX();
  const int row = WhereY();
  for (int play = 1; play <= 7; ++play) {
    // Odd plays are the correct note, so the series both starts and ends with it.
    const bool correct = play % 2 == 1;
    const uint8_t note = correct ? correctNote : answerNote;
    GotoXY(column, row);
    WriteText(NoteNames[note % 12]);
    WriteText(correct ? CorrectLabel : AnswerLabel);
    PlayNote(note);
    // Esc counts only after plays 1 to 5; once the sixth has started, the seventh follows and the
    // result is 7.
    if (play <= 5 && EscPressed()) return play;
  }
  return 7;
}

void PracticeLoop() {
  for (;;) {
    Practice.CurrentNote = RandomNote();
    ++Practice.Score.QuestionNumber;
    MarkQuestionDrawn();
    AskQuestion();
    const uint8_t key = Practice.AnswerKey;
    if (Practice.AnswerNote != -1) {
      // Only the pitch class is compared, so 72 is a correct answer to 60.
      if (Practice.AnswerNote % 12 == Practice.CurrentNote % 12) {
        CountCorrectAnswer();
      } else {
        ShowWrongAnswer();
      }
    }
    // Comes after the verdict, because the hand-over reads the question's patch and the comparison
    // belongs to the question, and before the menus or the next draw.
    EndQuestionSound();
    if (key == 'C') ChoosePracticeSet();
    if (key == 'O') OptionsMenu();
    if (key == EscKey || key == 'Q') {
      SaveSettings(SettingsFileName);
      pc::Halt(0);
    }
  }
}

// To be called once: a second call would save MainExitHandler as its own successor.
void InstallMainExitHandler() {
  Practice.SavedExitProc = pc::GetExitProc();
  pc::SetExitProc(MainExitHandler);
}

void MainExitHandler() {
  MpuClose();
  SetTextMode();
  WriteLine("Bye");
  // The next handler is only put back, not called; whoever runs the chain goes on with it.
  pc::SetExitProc(Practice.SavedExitProc);
}
