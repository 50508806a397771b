#pragma once
// --list-ports: the MIDI inputs that could play into Tonaril's MIDI IN, marked where the command
// line's --connect choice would connect them, and the outputs its MIDI OUT could play into.
#include <cstdio>
#include <string>
#include <vector>

#include "host/sound/sound.h"

namespace host {

std::string PortListText(const std::string& system, const std::vector<MidiPort>& inputs,
                         const std::vector<MidiPort>& outputs, const InputChoice& choice);

// Opens the chosen MIDI system without ports of its own, prints its list on out, and gives the
// exit code: 0, or 1 with the reason on err when no MIDI system opens.
int ListPorts(MidiChoice midi, const InputChoice& choice, std::FILE* out, std::FILE* err);

}  // namespace host
