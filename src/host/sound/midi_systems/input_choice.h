#pragma once
// Which MIDI inputs the host connects to the card's MIDI IN, as the command line chose: by default
// every hardware input; with patterns, every input (a device's or a program's) one of whose names
// contains one of them, in any case; with none, none. The same choice applies to the inputs found
// at start and to those that appear later.
#include <string>
#include <vector>

#include "host/sound/midi_systems/midi_back_end.h"

namespace host {

struct InputChoice {
  std::vector<std::string> Patterns;  // empty: every hardware input
  bool None = false;                  // no input at all (the on-screen piano still plays)
};

bool Chooses(const InputChoice& choice, const MidiPort& port);

}  // namespace host
