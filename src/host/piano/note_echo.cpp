/*
 * Echoes played notes to a synth with the patch and volume the program last chose. ProgramSent
 * picks those up, while notes come either from PianoPlayed or, with EchoAll set, from the bytes
 * CardReceived feeds to CardInput. Both paths meet in Played, which sets up a channel before its
 * note and remembers where that note sounds.
 */
#include "host/piano/note_echo.h"

namespace host {

NoteEcho::NoteEcho(Sink synth)
    : Synth(std::move(synth)), CardInput([this](const pc::MidiMessage& message) {
        if (EchoAll) Played(message.data(), message.size());
      }) {}

void NoteEcho::PianoPlayed(const uint8_t* data, size_t count) {
  if (!EchoAll) Played(data, count);
}

void NoteEcho::CardReceived(uint8_t value) { CardInput.Feed(value); }

void NoteEcho::ProgramSent(const pc::MidiMessage& message) {
  if (message.empty()) return;
  const uint8_t kind = message[0] & 0xF0;
  const uint8_t channel = message[0] & 0x0F;
  if (kind == 0xC0 && message.size() >= 2) {
    ProgramChannel = channel;
    Patch = message[1] & 0x7F;
  } else if (kind == 0xB0 && message.size() >= 3 && message[1] == 7) {
    ProgramChannel = channel;
    Volume = message[2] & 0x7F;
  }
}

uint8_t NoteEcho::EchoChannel() const { return ProgramChannel == Channel ? SpareChannel : Channel; }

void NoteEcho::Played(const uint8_t* data, size_t count) {
  if (count < 3) return;
  const uint8_t kind = data[0] & 0xF0;
  const uint8_t note = data[1] & 0x7F;
  const bool on = kind == 0x90 && data[2] != 0;
  // A note-on with velocity 0 is a release: 90 3C 00 for a note sounding on channel nibble 2 goes
  // out as 82 3C 00.
  const bool off = kind == 0x80 || (kind == 0x90 && data[2] == 0);
  if (on) {
    // The old note is released on the channel it started on, which the store below overwrites.
    if (SoundingOn[note])
      Send({static_cast<uint8_t>(0x80 | *SoundingOn[note]), note, ReleaseVelocity});
    const uint8_t channel = EchoChannel();
    SetUp(channel);
    Send({static_cast<uint8_t>(0x90 | channel), note, static_cast<uint8_t>(data[2] & 0x7F)});
    SoundingOn[note] = channel;
  } else if (off && SoundingOn[note]) {
    Send({static_cast<uint8_t>(0x80 | *SoundingOn[note]), note,
          static_cast<uint8_t>(data[2] & 0x7F)});
    SoundingOn[note].reset();
  }
}

// Sends nothing itself: the next note brings the patch and any known volume again, and releases of
// notes started earlier are ignored.
void NoteEcho::Forget() {
  PatchSent.fill(std::nullopt);
  VolumeSent.fill(std::nullopt);
  SoundingOn.fill(std::nullopt);
}

void NoteEcho::SetUp(uint8_t channel) {
  if (PatchSent[channel] != Patch) {
    Send({static_cast<uint8_t>(0xC0 | channel), Patch});
    PatchSent[channel] = Patch;
  }
  if (Volume && VolumeSent[channel] != Volume) {
    Send({static_cast<uint8_t>(0xB0 | channel), 7, *Volume});
    VolumeSent[channel] = Volume;
  }
}

void NoteEcho::Send(pc::MidiMessage message) {
  if (Synth) Synth(message);
}

}  // namespace host
