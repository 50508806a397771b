#pragma once
// alsa-lib's and libjack's diagnostics handed to keep (the binary's store of the libraries'
// messages), not written onto the terminal's screen. Set before any MIDI system is opened.
namespace host {

void SendMidiLibraryMessagesTo(void (*keep)(const char* source, const char* text));

}  // namespace host
