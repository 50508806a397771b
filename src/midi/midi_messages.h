#pragma once
// The channel messages over the driver, and the reset into UART mode.
#include <cstdint>

void SendPatchAndVolume(int16_t channel, uint8_t patch, uint8_t volume);
// The program change alone.
void SendPatch(int16_t channel, uint8_t patch);
void NoteOn(uint8_t channel, uint8_t note, uint8_t velocity);
void NoteOff(uint8_t channel, uint8_t note);
void MidiReset();
