/*
 * Passes one call on to the MIDI and synthesizer modules' own quieting functions.
 */
#include "host/sound/route/quiet_sound_libraries.h"

#include "host/sound/midi_systems/midi_module.h"
#include "host/sound/synth/synth_module.h"

namespace host {

void QuietSoundLibraries() {
  QuietMidiLibraries();
  QuietSynthLibrary();
}

}  // namespace host
