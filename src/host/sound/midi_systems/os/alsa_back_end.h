#pragma once
// The ALSA sequencer, spoken to directly: one client with two ports, midi_in (others write into it,
// and every hardware input the host connects is subscribed to it) and midi_out (others read what
// the card sends). A thread of its own takes what arrives at midi_in, turns it back into MIDI bytes
// for the receiver, and follows the system's announcements of ports that come and go.
#include <memory>

#include "host/sound/midi_systems/midi_back_end.h"

namespace host {

// nullptr when the ALSA sequencer cannot be opened.
std::unique_ptr<MidiBackEnd> OpenAlsaMidi();

}  // namespace host
