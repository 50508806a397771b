#pragma once
// A running JACK server, through libjack: one client with the ports midi_in and midi_out (and, once
// it carries the built-in synthesizer, the audio outputs synth_left and synth_right, connected to
// the system's playback). Every hardware input is connected to midi_in, so what all of them play
// arrives merged there; one registered later is announced through SetPortsChanged.
//
// A thread of the back end's own joins the server and watches it: when the server dies the back end
// is no longer Alive and tries again every half second; once a server runs again it rejoins with
// the same ports, the sound among them. Nothing waits for a server that does not answer longer than
// a bound: joining gives up after two seconds (and goes on trying), closing after half a second.
//
// MIDI OUT is stamped with JACK's frame time when it is handed over and written at the same offset
// in the next cycle: one period of latency, no jitter.
#include <functional>
#include <memory>

#include "host/sound/midi_systems/midi_back_end.h"

namespace host {

// No back end when no JACK server runs (none is started). A back end that is not Alive when the
// server did not answer in time (or stopRequested, asked while the join waits, said to give up: a
// stop signal came); it joins once the server answers. Its carrier is the client's audio outputs.
OpenedMidi OpenJackMidi(const std::function<bool()>& stopRequested = {});

}  // namespace host
