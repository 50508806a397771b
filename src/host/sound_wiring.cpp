#include "host/sound_wiring.h"

#include "host/midi/system_midi.h"
#include "host/quiet_libraries.h"

namespace host {

SoundWiring::SoundWiring(pc::Machine& machine, std::function<void()> wake) : Pc(machine) {
  QuietSoundLibraries();
  BuiltIn = std::make_unique<Synth>(FindSoundFont());
  Midi = std::make_unique<MidiHost>(machine, OpenSystemMidi(), std::move(wake));
  Midi->SetSynth([synth = BuiltIn.get()](const pc::MidiMessage& message) { synth->Play(message); });
  Midi->Start();
  Echo = std::make_shared<NoteEcho>([this](const pc::MidiMessage& message) {
    if (Midi->SynthOn()) BuiltIn->Play(message);
  });
  machine.AddMidiOutListener(
      [echo = std::weak_ptr<NoteEcho>(Echo)](const pc::MidiMessage& message) {
        if (const auto alive = echo.lock()) alive->ProgramSent(message);
      });
  machine.Card.OnMidiIn = [echo = Echo.get()](uint8_t value) { echo->CardReceived(value); };
  // What the pianos play goes into the card's MIDI IN and to the synthesizer.
  const auto played = [this](const uint8_t* data, size_t count) {
    Midi->FeedIn(data, count);
    Echo->PianoPlayed(data, count);
  };
  Keys = std::make_unique<Piano>(
      played, [this] { return Status(); },
      [this] {
        Midi->SetSynthOn(!Midi->SynthOn());
        Echo->Forget();
      });
  Typed = std::make_unique<KeyboardPiano>(played);
}

SoundWiring::~SoundWiring() {
  Pc.Card.OnMidiIn = nullptr;
  Typed.reset();
  Keys.reset();
  Midi.reset();  // no MIDI callback runs after this
  Echo.reset();
  BuiltIn.reset();
}

PianoStatus SoundWiring::Status() const {
  PianoStatus status{Midi->InWiring(), Midi->OutWiring(), "", Midi->SynthOn()};
  switch (BuiltIn->State()) {
    case AudioState::Loading: status.Audio = "loading"; break;
    case AudioState::Playing: status.Audio = BuiltIn->DriverName(); break;
    case AudioState::Silent: status.Audio = "silent"; break;
  }
  status.InputConnected = !Midi->ConnectedInputs().empty();
  status.KeyboardPianoOn = Typed && Typed->On();
  if (Typed) status.KeyboardPianoC = Typed->LowestC();
  if (Notice) status.Notice = Notice();
  return status;
}

}  // namespace host
