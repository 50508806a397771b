#pragma once
// The module of the OS's MIDI systems (os_midi_module.h), installed in lib/tonaril/ beside the
// binary's bin/ (in the build tree as well), opened the first time a MIDI system is opened (on the
// thread that opens it, once the first screen is up, or by --list-ports) and never closed. A
// program that links the module in (a test) uses that one instead.
#include <string>

#include "host/sound/midi_systems/os_midi_module.h"

namespace host {

// The file the binary opens: <the executable's folder>/../lib/tonaril/MidiModuleFileName.
constexpr const char* MidiModuleFileName = "tonaril-midi.so";
std::string MidiModulePath();

// The module, opened once by whichever thread asks first; null when it is not there or does not
// open, with the reason in why (the same one-line reason every time).
const OsMidiModule* OpenMidiModule(std::string* why = nullptr);
// Whether the module is open in this process (opening nothing).
bool MidiModuleOpen();
// Why the module did not open, once an opening has been tried and failed; "" otherwise.
std::string MidiModuleProblem();

// alsa-lib's and libjack's diagnostics go to the store of the libraries' messages, not onto the
// terminal's screen: now if the module is open, else once it opens. Once, before any MIDI system is
// opened: it also keeps every library that opens a JACK client from starting a server.
void QuietMidiLibraries();

}  // namespace host
