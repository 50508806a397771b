#pragma once
// The sound libraries (ALSA, libjack, FluidSynth) print their own diagnostics on stderr, which would
// land in the middle of the terminal's screen. QuietSoundLibraries sends them nowhere. Call it once,
// before any MIDI port or the synthesizer is opened.

namespace host {

void QuietSoundLibraries();

}  // namespace host

namespace host {

// While it lives, whatever anything writes on stderr (file descriptor 2) goes nowhere. For the
// calls that print before any handler can be set.
class StderrMuted {
 public:
  StderrMuted();
  ~StderrMuted();
  StderrMuted(const StderrMuted&) = delete;
  StderrMuted& operator=(const StderrMuted&) = delete;

 private:
  int Saved = -1;
};

}  // namespace host
