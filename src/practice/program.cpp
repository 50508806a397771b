/*
 * Prepares the program's shared state, then the note set and the MIDI card, before the practice
 * loop takes over.
 */
#include "practice/program.h"

#include "midi/midi_messages.h"
#include "practice/answer_history.h"
#include "practice/practice_loop.h"
#include "practice/practice_set.h"
#include "practice/program_midi.h"
#include "practice/settings.h"
#include "toolkit/console.h"
#include "toolkit/menu_record.h"
#include "shared/module_state.h"
#include "toolkit/mouse.h"
#include "toolkit/screen_stack.h"

void RunTonaril() {
  ModuleState::ResetAll();
  InitConsole();
  InitMouse();
  InitScreenStack();
  InitMenus();

  Practice.Score = {};
  // LoadSettings overwrites these when it can open the file, so they must come first; without a
  // file they stand.
  Settings.NoteCount = 2;
  Settings.MenuForeColor = 15;
  Settings.MenuBackColor = 1;
  InstallMainExitHandler();
  ResetMouse();
  SeedRandom();
  StartAnswerHistory();
  LoadSettings(SettingsFileName);
  ChoosePracticeSet();
  OpenMidiInterface();
  SendPatchAndVolume(Settings.MidiChannel, Settings.Patch, Settings.Volume);
  SetTextMode();
  PracticeLoop();
}
