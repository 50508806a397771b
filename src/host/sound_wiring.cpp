#include "host/sound_wiring.h"

#include <chrono>

#include "host/signals.h"
#include "host/sound/sound.h"
#include "pc/midi_bytes.h"

namespace host {

SoundWiring::SoundWiring(pc::Machine& machine, std::function<void()> wake, SoundOptions options)
    : Options(std::move(options)), Wake(wake), Pc(machine) {
  Route = std::make_unique<SoundRoute>(RouteSetup{.SoundFont = Options.SoundFont,
                                                  .AudioDriver = Options.AudioDriver,
                                                  .StartsOn = !Options.NoSynth,
                                                  .Changed = Wake});
  Midi = std::make_unique<MidiHost>(machine, nullptr, std::move(wake), Options.Inputs);
  // What the card sends reaches the synthesizer's route on this thread.
  Midi->SetOutListener([this](const pc::MidiMessage& message) { Route->CardSent(message); });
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
    Route->SystemOpened(system.Carrier);
    return std::move(system.BackEnd);
  });
  Echo =
      std::make_shared<NoteEcho>([this](const pc::MidiMessage& message) { Route->Play(message); });
  machine.AddMidiOutListener(
      [echo = std::weak_ptr<NoteEcho>(Echo)](const pc::MidiMessage& message) {
        if (const auto alive = echo.lock()) alive->ProgramSent(message);
      });
  machine.Card.OnMidiIn = [echo = Echo.get()](uint8_t value) { echo->CardReceived(value); };
  // What the pianos play goes into the card's MIDI IN and to the synthesizer.
  const auto played = [this](const uint8_t* data, size_t count) {
    if (count == 3 && midi::KindOf(data[0]) == midi::NoteOn && data[2] > 0) PianosPlayed = true;
    Midi->FeedIn(data, count);
    Echo->PianoPlayed(data, count);
  };
  Keys = std::make_unique<Piano>(
      played, [this] { return Status(); },
      [this] {
        Route->SetOn(!Route->On());
        Echo->Forget();
      });
  Typed = std::make_unique<KeyboardPiano>(played);
}

// Each thread ends before what it reads: the MIDI host joins its opener (which makes the
// synthesizer), then its watcher and the back end's supervisor, each within a bound; the back end
// carries the synthesizer no more once it has gone. The synthesizer, whose loader reads nothing
// of the MIDI system, goes last, with its route, and joins its loader.
SoundWiring::~SoundWiring() {
  ScreenShown();  // an opening still waiting for it goes ahead, to be joined
  Pc.Card.OnMidiIn = nullptr;
  Typed.reset();
  Keys.reset();
  Midi.reset();  // no MIDI callback runs after this, nor a cycle that renders the synthesizer
  Echo.reset();
  Route.reset();
}

void SoundWiring::ScreenShown() {
  if (FirstScreen.load()) return;
  {
    std::lock_guard guard(FirstScreenLock);
    FirstScreen.store(true);
  }
  FirstScreenShown.notify_all();
}

std::vector<std::string> SoundWiring::Failures() const {
  std::vector<std::string> lines;
  // No MIDI system is no failure of a run answered on the pianos, unless one was asked for by name.
  const bool asked = Options.Midi == MidiChoice::Alsa || Options.Midi == MidiChoice::Jack;
  if (Options.Midi != MidiChoice::None && !Midi->Opening() && !Midi->HasSystem() &&
      (asked || !PianosPlayed)) {
    const std::string moduleProblem = MidiModuleProblem();
    lines.push_back("no MIDI: " + NoMidiSystemReason(Options.Midi, moduleProblem) + "; " +
                    NoMidiNextStep(Options.Midi, !moduleProblem.empty()));
  }
  if (std::string why = Route->FailureText(); !why.empty()) lines.push_back(std::move(why));
  return lines;
}

PianoStatus SoundWiring::Status() const {
  PianoStatus status;
  status.MidiIn = Midi->Opening()     ? "opening MIDI"
                  : Midi->HasSystem() ? Midi->InWiring()
                                      : MissingMidiText(Options.Midi, !MidiModuleProblem().empty());
  status.MidiOut = Midi->OutWiring();
  status.SynthOn = Route->On();
  const bool jackServerGone = Midi->SystemIs(MidiSystemKind::Jack) && !Midi->SystemAlive();
  status.Audio = Route->AudioText(jackServerGone);
  status.AudioTrouble = status.SynthOn && Route->CannotSound(jackServerGone);
  status.MidiTrouble = !Midi->Opening() && (Midi->HasSystem() ? !Midi->SystemAlive()
                                                                : !status.MidiIn.empty());
  status.InputsConnected = static_cast<int>(Midi->ConnectedInputs().size());
  status.KeyboardPianoOn = Typed && Typed->On();
  if (Typed) status.KeyboardPianoC = Typed->LowestC();
  if (Notice) status.Notices = Notice();
  if (NoticeChangesAt) status.NoticeChangesAt = NoticeChangesAt();
  status.Program = Route->ProgramText();
  return status;
}

}  // namespace host
