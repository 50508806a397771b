#pragma once
// What RtMidi does not tell: which ports are hardware, and the addresses ALSA gave the client's own
// ports. Asked of the ALSA sequencer and of libjack directly.
#include <string>
#include <vector>

namespace host {

// Readable ports of hardware (kernel) sequencer clients, as "client:port" addresses.
std::vector<std::string> AlsaHardwareInputs();
// The addresses ("128:0") of every port named portName.
std::vector<std::string> AlsaPortsNamed(const std::string& portName);

// Full names of the physical MIDI outputs of the running JACK server (what a keyboard plays into).
std::vector<std::string> JackHardwareInputs();

}  // namespace host
