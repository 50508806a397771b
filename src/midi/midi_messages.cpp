// The channel messages the program sends, each written whole, status byte first, and the reset
// into UART mode.
#include "midi/midi_messages.h"

#include "midi/mpu401_driver.h"
#include "pc/midi_bytes.h"
#include "pc/services/dos_time.h"

namespace {

// The status byte in 8 bits: the channel's low 8 bits minus 1 plus the message's kind, modulo 256.
uint8_t Status(uint8_t kind, int channel) {
  return static_cast<uint8_t>(kind + (channel & 0xFF) - 1);
}

bool ValidChannel(int channel) { return channel >= 1 && channel <= 16; }

}  // namespace

void SendPatch(int16_t channel, uint8_t patch) {
  if (!ValidChannel(channel) || patch > 127) return;
  MpuPutByte(Status(midi::ProgramChange, channel));
  MpuPutByte(patch);
}

void SendPatchAndVolume(int16_t channel, uint8_t patch, uint8_t volume) {
  SendPatch(channel, patch);
  if (ValidChannel(channel) && volume <= 127) {
    MpuPutByte(Status(midi::ControlChange, channel));
    MpuPutByte(midi::ChannelVolume);
    MpuPutByte(volume);
  }
}

// The channel is tested too: a channel outside 1..16 would make the status byte another message
// (a note-off, aftertouch or control change on some other channel).
void NoteOn(uint8_t channel, uint8_t note, uint8_t velocity) {
  if (note > 127 || !ValidChannel(channel)) return;
  MpuPutByte(Status(midi::NoteOn, channel));
  MpuPutByte(note);
  MpuPutByte(velocity);
}

// A note-off is a note-on with velocity 0. It also ends any tone left on the PC speaker.
void NoteOff(uint8_t channel, uint8_t note) {
  if (note > 127) return;
  if (ValidChannel(channel)) {
    MpuPutByte(Status(midi::NoteOn, channel));
    MpuPutByte(note);
    MpuPutByte(0x00);
  }
  pc::SpeakerOff();
}

void MidiReset() {
  MpuCommand(MpuEnterUartMode);
  MpuPutByte(midi::AllNotesOff);
  MpuPutByte(0x00);
}
