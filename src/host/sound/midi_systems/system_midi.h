#pragma once
// The computer's MIDI system, as the command line chose it.
#include <functional>
#include <memory>

#include "host/sound/midi_systems/midi_back_end.h"

namespace host {

// auto: a JACK server when one is running (a user who runs one routes MIDI through it, and the
// ALSA sequencer is there on nearly every Linux system, so trying it first would never pick JACK);
// otherwise the ALSA sequencer.
enum class MidiChoice { Auto, Alsa, Jack, None };

// The chosen MIDI system, not yet with ports, and its carrier of sound where it has one (JACK's);
// no back end when it cannot be opened (none is started) or none was chosen. What libjack says
// while auto looks for a server that is not there is dropped. stopRequested (when given) ends the
// wait for a JACK server that does not answer early.
OpenedMidi OpenSystemMidi(MidiChoice choice = MidiChoice::Auto,
                          const std::function<bool()>& stopRequested = {});

}  // namespace host
