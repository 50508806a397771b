#pragma once
// The 128 instrument names of General MIDI's sound set, by program number 0..127 (the number a
// program change carries; the sound set counts them from 1).
#include <string>

namespace host {

// "" for a number outside 0..127.
std::string GeneralMidiName(int program);

}  // namespace host
