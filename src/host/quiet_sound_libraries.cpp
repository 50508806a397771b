/*
 * Passes one call on to the MIDI libraries, then the synthesizer's.
 */
#include "host/quiet_sound_libraries.h"

#include "host/midi_systems/midi_module.h"
#include "host/synth/synth_module.h"

namespace host {

void QuietSoundLibraries() {
  QuietMidiLibraries();
  QuietSynthLibrary();
}

}  // namespace host
