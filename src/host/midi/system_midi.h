#pragma once
// The computer's MIDI system, chosen among the back ends that can open.
#include <memory>

#include "host/midi/midi_back_end.h"

namespace host {

// The ALSA sequencer when it opens; otherwise a JACK server that is already running. nullptr when
// there is neither.
std::unique_ptr<MidiBackEnd> OpenSystemMidi();

}  // namespace host
