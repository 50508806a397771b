#pragma once
// The status line's texts for the built-in synthesizer, the program's last patch and a MIDI system
// that could not be opened, each from the state of the part it tells about.
#include <optional>
#include <string>
#include <vector>

#include "host/sound/midi_systems/system_midi.h"
#include "host/sound/route/synth_switch.h"
#include "host/sound/synth/synth.h"

namespace host {

struct SynthView {
  AudioState State = AudioState::Loading;
  SynthTrouble Trouble = SynthTrouble::None;
  std::string Driver;      // the audio driver playing
  std::string FailedFile;  // the first soundfont that did not load
  // The synthesizer played by way of the MIDI system's JACK server, which has gone (and no other
  // audio output has opened since).
  bool JackGone = false;
};

// What follows "[x] synth: ": "pulseaudio", "loading", or why it is silent: "no audio output" ...
std::string SynthStatusText(const SynthView& synth);
// "ch 2 · Acoustic Grand Piano"; "" before the program has sent a patch.
std::string ProgramStatusText(const std::optional<ProgramSent>& program);
// After the run, why the built-in synthesizer did not sound: "no sound: ..." ("" when it played,
// or was still loading). tried: the audio drivers it tried, in their order.
std::string SynthFailureText(const SynthView& synth, const std::vector<std::string>& tried);
// Why the MIDI system chosen could not be opened: "no JACK server is running"; moduleProblem, when
// the module of the MIDI systems did not open (MidiModuleProblem), says why none could be.
std::string NoMidiSystemReason(MidiChoice choice, const std::string& moduleProblem = "");
// What to do when the chosen MIDI system did not open (noModule: the module of the MIDI systems did
// not open), for the line after "Bye".
std::string NoMidiNextStep(MidiChoice choice, bool noModule = false);
// The MIDI IN text when the chosen MIDI system did not open: "JACK: no server", "MIDI: no module"
// (noModule: the module of the MIDI systems did not open); "" when none was asked for by name.
std::string MissingMidiText(MidiChoice choice, bool noModule = false);

}  // namespace host
