#pragma once
// A running JACK server, through libjack: one client with the ports midi_in and midi_out. Every
// hardware input is connected to midi_in, so what all of them play arrives merged there.
#include <memory>

#include "host/midi/midi_back_end.h"

namespace host {

// nullptr when no JACK server runs (none is started).
std::unique_ptr<MidiBackEnd> OpenJackMidi();

}  // namespace host
