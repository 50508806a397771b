#pragma once
// The program's MIDI layer over the driver: opening the interface at start-up, the channel messages
// and the playing of one note.
#include <cstdint>

void SendPatchAndVolume(int16_t channel, uint8_t patch, uint8_t volume);
void NoteOn(uint8_t channel, uint8_t note, uint8_t velocity);
void NoteOff(uint8_t channel, uint8_t note);
void PlayNote(uint8_t note);  // on MidiChannel, velocity 80, held NoteLength milliseconds
void MidiReset();
// Finds and opens the interface, or shows why not, waits for Enter and halts with exit code 0.
void OpenMidiInterface();
