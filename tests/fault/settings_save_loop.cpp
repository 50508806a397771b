/*
 * Replaces the settings file endlessly with two records in turn, telling them apart by NoteLength.
 */
#include "settings_save_loop.h"

#include <unistd.h>

#include "practice/settings.h"

namespace tonaril::test {

void SaveSettingsInALoop(int readyFd) {
  SettingsRecord first;  // the defaults
  SettingsRecord second;
  second.MenuForeColor = 14;
  second.MenuBackColor = 4;
  second.NoteLength = 750;
  second.OctaveChoice = 6;
  second.MidiChannel = 10;
  second.Patch = 73;
  second.Volume = 90;
  second.NoteCount = 12;

  // Loading shows which record an earlier run left, so that the first save already writes the
  // other one.
  Settings = second;
  LoadSettings(SettingsFileName);
  bool holdsFirst = Settings.NoteLength == first.NoteLength;
  if (::write(readyFd, "r", 1) != 1) ::_exit(3);
  for (;;) {
    Settings = holdsFirst ? second : first;
    if (!SaveSettings(SettingsFileName)) ::_exit(2);
    holdsFirst = !holdsFirst;
  }
}

}  // namespace tonaril::test
