/*
 * Keeps each channel's last patch and volume as the card's messages pass, on or off, and replays
 * them when switched on. Messages given straight to Play are not kept, so a piano's echo cannot
 * change what is replayed.
 */
#include "host/sound/route/synth_switch.h"

#include "pc/midi_bytes.h"

namespace host {

SynthSwitch::SynthSwitch(Sink synth, bool on) : Synth(std::move(synth)), IsOn(on) {
  Patches.fill(-1);
  Volumes.fill(-1);
}

void SynthSwitch::CardSent(const pc::MidiMessage& message) {
  if (message.empty()) return;
  const int channel = midi::ChannelOf(message[0]);
  if (midi::KindOf(message[0]) == midi::ProgramChange && message.size() >= 2) {
    Program = ProgramSent{channel + 1, message[1]};
    Patches[channel] = message[1];
  }
  if (midi::KindOf(message[0]) == midi::ControlChange && message.size() >= 3 &&
      message[1] == midi::ChannelVolume)
    Volumes[channel] = message[2];
  Play(message);
}

void SynthSwitch::Play(const pc::MidiMessage& message) {
  if (IsOn) Synth(message);
}

void SynthSwitch::SetOn(bool on) {
  // Without this, setting On again would replay everything, and Off again would repeat All Notes
  // Off.
  if (on == IsOn) return;
  IsOn = on;
  for (uint8_t channel = 0; channel < 16; ++channel) {
    const auto status = [channel](uint8_t kind) { return midi::StatusOf(kind, channel); };
    if (!on) {
      Synth({status(midi::ControlChange), midi::AllNotesOff, 0x00});
      continue;
    }
    // Patch 0 and volume 0 are real values, so only -1 is skipped, leaving that channel's setting
    // alone.
    if (Patches[channel] >= 0)
      Synth({status(midi::ProgramChange), static_cast<uint8_t>(Patches[channel])});
    if (Volumes[channel] >= 0)
      Synth({status(midi::ControlChange), midi::ChannelVolume,
             static_cast<uint8_t>(Volumes[channel])});
  }
}

}  // namespace host
