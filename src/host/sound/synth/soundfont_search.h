#pragma once
// Where the built-in synthesizer looks for a General MIDI soundfont, in which order.
#include <string>
#include <vector>

namespace host {

// Directories where Debian's soundfont packages install their files.
std::vector<std::string> SoundFontDirectories();
// The soundfonts to try, in order: the user's file (when given), then those of Debian's packages
// that are there: default-GM.sf2 (the link the alternatives system points at the preferred General
// MIDI soundfont), FluidR3_GM.sf2, TimGM6mb.sf2. A file reached twice (through the link) is tried
// once.
std::vector<std::string> SoundFontCandidates(
    const std::string& userFile = "",
    const std::vector<std::string>& directories = SoundFontDirectories());
// The first of Debian's soundfonts there is; "" when none is.
std::string FindSoundFont(const std::vector<std::string>& directories = SoundFontDirectories());

}  // namespace host
