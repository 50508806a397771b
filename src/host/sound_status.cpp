/*
 * Turns the state of the synthesizer, the program sent and the MIDI choice into short display
 * texts, working from the arguments alone.
 */
#include "host/sound_status.h"

#include <filesystem>

#include "host/synth/general_midi.h"

namespace host {

std::string SynthStatusText(const SynthView& synth) {
  // Keeps the last path component only: /a/b/my.sf2 becomes my.sf2.
  const std::string failed = std::filesystem::path(synth.FailedFile).filename().string();
  switch (synth.State) {
    case AudioState::Loading:
      return "loading";
    case AudioState::Playing:
      // Tested first, so a lost server hides the driver's name and a failed soundfont.
      if (synth.JackGone) return "no audio output: JACK server gone";
      // Sound can play despite a failed soundfont: "alsa, cannot load my.sf2".
      return synth.Trouble == SynthTrouble::SoundFontFailed
                 ? synth.Driver + ", cannot load " + failed
                 : synth.Driver;
    // Goes on to the second switch, where the trouble gives the reason.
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
      return "no audio output";
    case SynthTrouble::None:
      break;
  }
  return "silent";
}

std::string ProgramStatusText(const std::optional<ProgramSent>& program) {
  if (!program) return "";
  // The channel is printed as stored, with no offset added.
  return "ch " + std::to_string(program->Channel) + " \u00B7 " + GeneralMidiName(program->Patch);
}

std::string MissingMidiText(MidiChoice choice) {
  switch (choice) {
    case MidiChoice::Jack:
      return "JACK: no server";
    case MidiChoice::Alsa:
      return "ALSA: no sequencer";
    // Neither names one particular system, so the text stays empty.
    case MidiChoice::Auto:
    case MidiChoice::None:
      break;
  }
  return "";
}

}  // namespace host
