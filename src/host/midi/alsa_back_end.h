#pragma once
// The ALSA sequencer, through RtMidi: the client's ports midi_in and midi_out, and a connection of
// each hardware input to the card's MIDI IN.
#include <memory>

#include "host/midi/midi_back_end.h"

namespace host {

// nullptr when the ALSA sequencer cannot be opened.
std::unique_ptr<MidiBackEnd> OpenAlsaMidi();

}  // namespace host
