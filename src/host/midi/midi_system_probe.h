#pragma once
// What the JACK back end asks of a running server before its own client is there: which MIDI ports
// are physical. Asked of libjack through a short-lived client of its own.
#include <string>
#include <vector>

namespace host {

// Full names of the physical MIDI outputs of the running JACK server (what a keyboard plays into).
std::vector<std::string> JackHardwareInputs();

}  // namespace host
