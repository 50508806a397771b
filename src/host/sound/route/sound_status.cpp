/*
 * Turns the states of the synthesizer and of the MIDI system's opening into short texts, with no
 * state of its own. For the synthesizer, the audio state is looked at first and the trouble
 * decides only once it is silent; for MIDI, a module that did not open generally outranks the
 * system chosen. The status line's texts are brief, while those for after the run add what the
 * user can do next.
 */
#include "host/sound/route/sound_status.h"

#include <filesystem>

#include "host/base/general_midi/general_midi.h"

namespace host {

std::string SynthStatusText(const SynthView& synth) {
  const std::string failed = std::filesystem::path(synth.FailedFile).filename().string();
  // Tested before State, which may still be Playing: the driver's name would then be shown
  // although its server has gone.
  if (synth.JackGone) return "no audio output: JACK server gone";
  switch (synth.State) {
    case AudioState::Loading:
      return "loading";
    case AudioState::Playing:
      // A failed soundfont while playing means another one took over, so both facts are shown:
      // driver "alsa" and file "a.sf2" give "alsa, cannot load a.sf2".
      return synth.Trouble == SynthTrouble::SoundFontFailed
                 ? synth.Driver + ", cannot load " + failed
                 : synth.Driver;
    case AudioState::Silent:
      break;
  }
  switch (synth.Trouble) {
    case SynthTrouble::NoEngine:
      return "no synthesizer module";
    case SynthTrouble::NoSoundFont:
      return "no GM soundfont: install fluid-soundfont-gm";
    case SynthTrouble::SoundFontFailed:
      return "cannot load " + failed;
    case SynthTrouble::NoAudio:
      return "no audio output (see --audio)";
    case SynthTrouble::None:
      break;
  }
  return "silent";
}

namespace {

// An audio driver as its users know it.
std::string DriverTitle(const std::string& driver) {
  static const std::pair<const char*, const char*> titles[] = {
      {"pipewire", "PipeWire"}, {"pulseaudio", "PulseAudio"}, {"alsa", "ALSA"}, {"jack", "JACK"},
      {"sdl2", "SDL2"},         {"portaudio", "PortAudio"},   {"oss", "OSS"}};
  for (const auto& [name, title] : titles)
    if (driver == name) return title;
  // A driver missing from the table keeps the name FluidSynth gives it.
  return driver;
}

}  // namespace

std::string SynthFailureText(const SynthView& synth, const std::vector<std::string>& tried) {
  const std::string failed = std::filesystem::path(synth.FailedFile).filename().string();
  if (synth.State == AudioState::Loading) return "";
  if (synth.State == AudioState::Playing) {
    return synth.Trouble == SynthTrouble::SoundFontFailed
               ? "soundfont: cannot load " + failed + ", another played instead"
               : "";
  }
  switch (synth.Trouble) {
    case SynthTrouble::NoEngine:
      return "no sound: the synthesizer's module (FluidSynth) cannot be opened";
    case SynthTrouble::NoSoundFont:
      return "no sound: no General MIDI soundfont found (install fluid-soundfont-gm)";
    case SynthTrouble::SoundFontFailed:
      return "no sound: cannot load " + failed;
    case SynthTrouble::NoAudio: {
      std::string names;
      // The comma goes before each name but the first: "alsa" and "jack" give "ALSA, JACK". With
      // nothing tried, names stays empty and the bracketed part is left out below.
      for (const auto& driver : tried) names += (names.empty() ? "" : ", ") + DriverTitle(driver);
      // With the next step: another output, or a sound server to play on.
      if (tried.size() == 1)
        return "no sound: the " + names + " audio output did not open; leave --audio out to try " +
               "every output";
      return "no sound: no audio output opened" + (names.empty() ? "" : " (" + names + " tried)") +
             "; start a sound server (apt install pipewire-pulse), or name an output that works " +
             "with --audio=DRIVER";
    }
    case SynthTrouble::None:
      break;
  }
  return "no sound";
}

std::string NoMidiSystemReason(MidiChoice choice, const std::string& moduleProblem) {
  // The module's problem comes first, since without the module neither system could be tried. With
  // None it is passed over.
  if (!moduleProblem.empty() && choice != MidiChoice::None) return moduleProblem;
  switch (choice) {
    case MidiChoice::Jack:
      return "no JACK server is running";
    case MidiChoice::Alsa:
      return "the ALSA sequencer cannot be opened";
    case MidiChoice::Auto:
    case MidiChoice::None:
      break;
  }
  return "no JACK server is running and the ALSA sequencer cannot be opened";
}

std::string ProgramStatusText(const std::optional<ProgramSent>& program) {
  if (!program) return "";
  // Channel already counts from 1, so nothing is added to it here, while Patch goes to the name
  // lookup as sent, from 0.
  return "ch " + std::to_string(program->Channel) + " \u00B7 " + GeneralMidiName(program->Patch);
}

std::string NoMidiNextStep(MidiChoice choice, bool noModule) {
  // Starting a server or loading the sequencer would not help without the module, so this comes
  // before the choice, None included.
  if (noModule) return "F12 plays notes on the computer keyboard; reinstall tonaril for MIDI";
  switch (choice) {
    case MidiChoice::Jack:
      return "start the JACK server first, or leave --midi out for the ALSA sequencer";
    case MidiChoice::Alsa:
      return "load the sequencer (sudo modprobe snd-seq), or start a JACK server and use "
             "--midi=jack";
    case MidiChoice::Auto:
    case MidiChoice::None:
      break;
  }
  return "F12 plays notes on the computer keyboard; for MIDI, start a JACK server or load the ALSA "
         "sequencer (sudo modprobe snd-seq)";
}

std::string MissingMidiText(MidiChoice choice, bool noModule) {
  // Unlike NoMidiNextStep, None gives no text here even without a module. Auto gives "MIDI: no
  // module" without one, but "" when the module opened and neither system did.
  if (noModule && choice != MidiChoice::None) return "MIDI: no module";
  switch (choice) {
    case MidiChoice::Jack:
      return "JACK: no server";
    case MidiChoice::Alsa:
      return "ALSA: no sequencer";
    case MidiChoice::Auto:
    case MidiChoice::None:
      break;
  }
  return "";
}

}  // namespace host
