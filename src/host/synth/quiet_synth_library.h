#pragma once
// FluidSynth's warnings and errors into the store of the libraries' messages, not onto the
// terminal's screen; its information and debugging lines nowhere. Once, before the synthesizer is
// made.
namespace host {

void QuietSynthLibrary();

}  // namespace host
