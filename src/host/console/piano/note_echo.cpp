/*
 * Echoes played notes to the synthesizer through one path, Played, which has two entries:
 * PianoPlayed while EchoAll is off, the parser's callback while it is on. ProgramSent sends
 * nothing; it records the program's channel, patch and volume, which SetUp passes on just before
 * the next note-on.
 */
#include "host/console/piano/note_echo.h"

#include "pc/midi_bytes.h"

namespace host {

NoteEcho::NoteEcho(Sink synth)
    : Synth(std::move(synth)), CardInput([this](const pc::MidiMessage& message) {
        if (EchoAll) Played(message.data(), message.size());
      }) {}

void NoteEcho::PianoPlayed(const uint8_t* data, size_t count) {
  if (!EchoAll) Played(data, count);
}

// The parser gets the bytes with EchoAll off too; the flag is checked only when it hands over a
// message.
void NoteEcho::CardReceived(uint8_t value) { CardInput.Feed(value); }

void NoteEcho::ProgramSent(const pc::MidiMessage& message) {
  if (message.empty()) return;
  const uint8_t kind = midi::KindOf(message[0]);
  const uint8_t channel = midi::ChannelOf(message[0]);
  if (kind == midi::ProgramChange && message.size() >= 2) {
    ProgramChannel = channel;
    Patch = message[1] & midi::DataMask;
  } else if (kind == midi::ControlChange && message.size() >= 3 &&
             message[1] == midi::ChannelVolume) {
    ProgramChannel = channel;
    Volume = message[2] & midi::DataMask;
  }
}

uint8_t NoteEcho::EchoChannel() const { return ProgramChannel == Channel ? SpareChannel : Channel; }

void NoteEcho::Played(const uint8_t* data, size_t count) {
  if (count < 3) return;
  const uint8_t kind = midi::KindOf(data[0]);
  const uint8_t note = data[1] & midi::DataMask;
  const uint8_t velocity = data[2] & midi::DataMask;
  const bool on = kind == midi::NoteOn && data[2] != 0;
  const bool off = kind == midi::NoteOff || (kind == midi::NoteOn && data[2] == 0);
  if (on) {
    // The old note ends on the channel it began on: begun on 15, it ends there even if the program
    // has since moved to 15 and the repeat goes to 14.
    if (SoundingOn[note])
      Send({midi::StatusOf(midi::NoteOff, *SoundingOn[note]), note, ReleaseVelocity});
    const uint8_t channel = EchoChannel();
    SetUp(channel);
    Send({midi::StatusOf(midi::NoteOn, channel), note, velocity});
    SoundingOn[note] = channel;
  } else if (off && SoundingOn[note]) {
    Send({midi::StatusOf(midi::NoteOff, *SoundingOn[note]), note, velocity});
    SoundingOn[note].reset();
  }
}

// Sends no note-offs, and keeps Patch, Volume and ProgramChannel so that the next SetUp can
// restore the sound.
void NoteEcho::Forget() {
  PatchSent.fill(std::nullopt);
  VolumeSent.fill(std::nullopt);
  SoundingOn.fill(std::nullopt);
}

void NoteEcho::SetUp(uint8_t channel) {
  // An empty entry differs from every patch, so a channel's first note sends patch 0 too.
  if (PatchSent[channel] != Patch) {
    Send({midi::StatusOf(midi::ProgramChange, channel), Patch});
    PatchSent[channel] = Patch;
  }
  if (Volume && VolumeSent[channel] != Volume) {
    Send({midi::StatusOf(midi::ControlChange, channel), midi::ChannelVolume, *Volume});
    VolumeSent[channel] = Volume;
  }
}

void NoteEcho::Send(pc::MidiMessage message) {
  if (Synth) Synth(message);
}

}  // namespace host
