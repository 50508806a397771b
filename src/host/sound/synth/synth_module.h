#pragma once
// The synthesizer's engine module: a shared object linked against FluidSynth, installed in
// lib/tonaril/ beside the binary's bin/ (in the build tree as well), opened the first time a
// synthesizer is made, on its loading thread, and never closed; from then on the engine's warnings
// and errors go to the store of the libraries' messages. A program that links the engine in (a
// test) uses that one instead.
#include <string>

#include "host/sound/synth/synth_engine.h"

namespace host {

// The file the binary opens: <the executable's folder>/../lib/tonaril/ModuleFileName.
constexpr const char* ModuleFileName = "tonaril-fluidsynth.so";

// The module, opened once by whichever thread asks first; null when it is not there or does not
// open, with the reason in why (the same reason every time).
const SynthModule* OpenSynthModule(std::string* why = nullptr);

// Every audio driver the engine was built with (opens the module); none without it.
std::vector<std::string> AudioDriversBuilt();
// Audio drivers in the order they are tried, limited to those the engine was built with.
std::vector<std::string> AudioDriverOrder();

}  // namespace host
