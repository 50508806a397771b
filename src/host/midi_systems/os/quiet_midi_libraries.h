#pragma once
// alsa-lib's and libjack's diagnostics into the store of the libraries' messages, not onto the
// terminal's screen. Once, before any MIDI system is opened.
namespace host {

void QuietMidiLibraries();

}  // namespace host
