#include "host/sound_wiring.h"

#include "host/midi/system_midi.h"
#include "host/quiet_libraries.h"

namespace host {

SoundWiring::SoundWiring(pc::Machine& machine, std::function<void()> wake) {
  QuietSoundLibraries();
  BuiltIn = std::make_unique<Synth>(FindSoundFont());
  Midi = std::make_unique<MidiHost>(machine, OpenSystemMidi(), std::move(wake));
  Midi->SetSynth([synth = BuiltIn.get()](const pc::MidiMessage& message) { synth->Play(message); });
  Midi->Start();
  Keys = std::make_unique<Piano>(
      [midi = Midi.get()](const uint8_t* data, size_t count) { midi->FeedIn(data, count); },
      [this] { return Status(); }, [midi = Midi.get()] { midi->SetSynthOn(!midi->SynthOn()); });
}

SoundWiring::~SoundWiring() {
  Keys.reset();
  Midi.reset();  // no MIDI callback runs after this
  BuiltIn.reset();
}

PianoStatus SoundWiring::Status() const {
  PianoStatus status{Midi->InWiring(), Midi->OutWiring(), "", Midi->SynthOn()};
  switch (BuiltIn->State()) {
    case AudioState::Loading: status.Audio = "loading"; break;
    case AudioState::Playing: status.Audio = BuiltIn->DriverName(); break;
    case AudioState::Silent: status.Audio = "silent"; break;
  }
  return status;
}

}  // namespace host
