#pragma once
// What the JACK back end asks of a running server through its client: every MIDI port with its
// aliases, and which are physical.
#include <jack/types.h>

#include <string>
#include <vector>

#include "host/sound/midi_systems/midi_back_end.h"

namespace host {

// The MIDI ports of the server that client sees with the given flags (JackPortIsOutput: those that
// could play into an input port), but those of the client itself; physical ports count as hardware,
// and JACK's aliases of a port ("alsa_pcm:Keystation/midi_capture_1") are kept.
std::vector<MidiPort> JackMidiPorts(jack_client_t* client, unsigned long flags);

}  // namespace host
