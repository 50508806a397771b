#pragma once
// The module of the OS's MIDI systems (os_midi_module.h), installed in lib/tonaril/ beside the
// binary's bin/ (in the build tree as well), opened the first time a MIDI system is opened (on the
// thread that opens it, once the first screen is up, or by --list-ports) and never closed; from
// then on alsa-lib's and libjack's diagnostics go to the store of the libraries' messages, not
// onto the terminal's screen. A program that links the module in (a test) uses that one instead.
#include <string>

#include "host/sound/midi_systems/os_midi_module.h"

namespace host {

// The file the binary opens: <the executable's folder>/../lib/tonaril/MidiModuleFileName.
constexpr const char* MidiModuleFileName = "tonaril-midi.so";

// The module, opened once by whichever thread asks first; null when it is not there or does not
// open, with the reason in why (the same one-line reason every time).
const OsMidiModule* OpenMidiModule(std::string* why = nullptr);
// Why the module did not open, once an opening has been tried and failed; "" otherwise.
std::string MidiModuleProblem();

// Every library that opens a JACK client (the MIDI systems, the synthesizer's audio driver) joins
// a server that already runs and never starts one of its own. Once, before any other thread runs
// (it writes the environment).
void StartNoJackServer();

}  // namespace host
