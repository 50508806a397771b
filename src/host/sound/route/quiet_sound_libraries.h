#pragma once
// The sound libraries' diagnostics (ALSA, libjack, FluidSynth) kept for the end instead of printed
// on the terminal's screen (host/sound/library_messages/quiet_libraries.h). Once, before any MIDI
// port or the synthesizer is opened.
namespace host {

void QuietSoundLibraries();

}  // namespace host
