#pragma once
// The program's use of the MIDI card: opening it at start-up, or telling the user why not, and
// playing one note with the user's settings.
#include <cstdint>

// Finds and opens the interface, or shows why not, waits for Enter and halts with exit code 0.
void OpenMidiInterface();
// Plays the note on MidiChannel with velocity 80 and holds it NoteLength milliseconds.
void PlayNote(uint8_t note);
