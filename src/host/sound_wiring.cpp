#include "host/sound_wiring.h"

#include <chrono>

#include "host/signals.h"
#include "host/sound/sound.h"

namespace host {

SoundWiring::SoundWiring(pc::Machine& machine, std::function<void()> wake, SoundOptions options)
    : Options(std::move(options)), Wake(wake), Pc(machine) {
  QuietSoundLibraries();
  Midi = std::make_unique<MidiHost>(machine, nullptr, std::move(wake), Options.Inputs);
  if (Options.NoSynth) Midi->SetSynthOn(false);
  // The synthesizer is fed on this thread.
  Midi->SetSynth([this](const pc::MidiMessage& message) {
    if (Synth* synth = Built()) synth->Play(message);
  });
  // Opened on a thread of its own once the title box is drawn. The synthesizer is made with it, as
  // it renders in the MIDI system's own client where it can; a switch on that comes later makes it
  // on this thread.
  Midi->Start([this] {
    {
      std::unique_lock lock(FirstScreenLock);
      FirstScreenShown.wait_for(lock, std::chrono::seconds(1),
                                [this] { return FirstScreen.load(); });
    }
    OpenedMidi system = OpenSystemMidi(Options.Midi, &StopSignalled);
    Carrier = system.Carrier;
    if (!Options.NoSynth) BuiltIn = MakeSynth();
    return std::move(system.BackEnd);
  });
  Echo = std::make_shared<NoteEcho>([this](const pc::MidiMessage& message) {
    Synth* synth = Built();
    if (Midi->SynthOn() && synth) synth->Play(message);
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
        ToggleSynth();
        Echo->Forget();
      });
  Typed = std::make_unique<KeyboardPiano>(played);
}

// Each thread ends before what it reads: the MIDI host joins its opener (which makes the
// synthesizer), then its watcher and the back end's supervisor, each within a bound; the
// synthesizer, whose loader reads nothing of the MIDI system, goes last and joins its loader.
SoundWiring::~SoundWiring() {
  ScreenShown();  // an opening still waiting for it goes ahead, to be joined
  Pc.Card.OnMidiIn = nullptr;
  Typed.reset();
  Keys.reset();
  Midi.reset();  // no MIDI callback runs after this, nor a cycle that renders the synthesizer
  Echo.reset();
  BuiltIn.reset();
}

// On JACK (unless another audio driver was asked for) the synthesizer renders in Tonaril's own
// client; elsewhere on an audio driver of FluidSynth's.
std::unique_ptr<Synth> SoundWiring::MakeSynth() const {
  const bool carried = Carrier && (Options.AudioDriver.empty() || Options.AudioDriver == "jack");
  return std::make_unique<Synth>(SynthSetup{SoundFontCandidates(Options.SoundFont), true,
                                            carried ? "" : Options.AudioDriver, Wake,
                                            carried ? Carrier : nullptr});
}

void SoundWiring::ScreenShown() {
  if (FirstScreen.load()) return;
  {
    std::lock_guard guard(FirstScreenLock);
    FirstScreen.store(true);
  }
  FirstScreenShown.notify_all();
}

void SoundWiring::ToggleSynth() {
  if (!Midi->Opening() && !Midi->SynthOn() && !BuiltIn) BuiltIn = MakeSynth();
  Midi->SetSynthOn(!Midi->SynthOn());
}

Synth* SoundWiring::Built() const { return Midi->Opening() ? nullptr : BuiltIn.get(); }

std::vector<std::string> SoundWiring::Failures() const {
  std::vector<std::string> lines;
  if (Options.Midi != MidiChoice::None && !Midi->Opening() && !Midi->HasSystem())
    lines.push_back("no MIDI: " + NoMidiSystemReason(Options.Midi, MidiModuleProblem()));
  const Synth* built = Built();
  if (built && Midi->SynthOn()) {
    // As the synthesizer tries them: in the JACK client's cycle, never FluidSynth's JACK driver.
    std::vector<std::string> tried = Options.AudioDriver.empty()
                                         ? AudioDriverOrder()
                                         : std::vector<std::string>{Options.AudioDriver};
    if (Carrier && (Options.AudioDriver.empty() || Options.AudioDriver == "jack"))
      std::erase(tried, std::string("jack"));
    const std::string why = SynthFailureText(
        {built->State(), built->Trouble(), built->DriverName(), built->FailedSoundFont()}, tried);
    if (!why.empty()) lines.push_back(why);
  }
  return lines;
}

PianoStatus SoundWiring::Status() const {
  PianoStatus status;
  status.MidiIn = Midi->Opening()     ? "opening MIDI"
                  : Midi->HasSystem() ? Midi->InWiring()
                                      : MissingMidiText(Options.Midi, !MidiModuleProblem().empty());
  status.MidiOut = Midi->OutWiring();
  status.SynthOn = Midi->SynthOn();
  if (const Synth* built = Built()) {
    std::string driver = built->DriverName();
    AudioState state = built->State();
    const bool systemGone = Midi->SystemIs(MidiSystemKind::Jack) && !Midi->SystemAlive();
    // Rendered in Tonaril's JACK client, with no other output open while the server is gone: told
    // as FluidSynth's own JACK driver would be.
    if (Carrier && systemGone && state == AudioState::Silent &&
        built->Trouble() == SynthTrouble::NoAudio) {
      driver = "jack";
      state = AudioState::Playing;
    }
    // FluidSynth's JACK driver joined the server the MIDI system did: it went with it.
    const bool jackGone = driver == "jack" && systemGone;
    status.Audio =
        SynthStatusText({state, built->Trouble(), driver, built->FailedSoundFont(), jackGone});
  } else if (Midi->Opening() && !Options.NoSynth) {
    status.Audio = SynthStatusText({});  // made with the MIDI system: loading
  }
  status.InputConnected = !Midi->ConnectedInputs().empty();
  status.KeyboardPianoOn = Typed && Typed->On();
  if (Typed) status.KeyboardPianoC = Typed->LowestC();
  if (Notice) status.Notice = Notice();
  if (NoticeChangesAt) status.NoticeChangesAt = NoticeChangesAt();
  status.Program = ProgramStatusText(Midi->LastProgram());
  return status;
}

}  // namespace host
