#pragma once
// The JACK back end's real-time cycle: libjack's process callback, with the client's Session as its
// argument. No lock, allocation or wait.
#include <jack/jack.h>

namespace host::jack {

int Process(jack_nframes_t frames, void* arg);

}  // namespace host::jack
