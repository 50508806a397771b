// Saves the settings file in the current directory over and over, each time with the record it does
// not hold now, until it is killed. It writes one byte to standard output once it is about to
// start, so that whoever kills it knows the start-up is over. Exits with 2 when a save fails.
#include <unistd.h>

#include "practice/settings.h"

int main() {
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

  Settings = second;
  LoadSettings(SettingsFileName);
  bool holdsFirst = Settings.NoteLength == first.NoteLength;
  if (::write(STDOUT_FILENO, "r", 1) != 1) return 3;
  for (;;) {
    Settings = holdsFirst ? second : first;
    if (!SaveSettings(SettingsFileName)) return 2;
    holdsFirst = !holdsFirst;
  }
}
