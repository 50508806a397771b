#pragma once
// The sound: MIDI systems, the built-in synthesizer and the libraries' messages. What it offers the
// wiring above it:
#include "host/sound/library_messages/quiet_libraries.h"  // the libraries' messages, kept
#include "host/sound/library_messages/stderr_pipe.h"      // stderr kept while the screen is up
#include "host/sound/midi_systems/input_choice.h"         // which inputs --connect chooses
#include "host/sound/midi_systems/midi_back_end.h"        // a MIDI system, its ports
#include "host/sound/midi_systems/midi_host.h"            // the card's MIDI IN and OUT wired
#include "host/sound/midi_systems/midi_module.h"          // the module; no JACK server started
#include "host/sound/midi_systems/system_midi.h"          // the MIDI system --midi chose
#include "host/sound/route/sound_route.h"                 // the synthesizer's route and switch
#include "host/sound/route/sound_status.h"                // the status line's and Bye's texts
#include "host/sound/synth/synth.h"                       // the built-in synthesizer
