#pragma once
// Everything musical the host adds to the emulated PC, built and wired in one place: the OS's MIDI
// system on the card's MIDI IN and OUT, the built-in synthesizer on MIDI OUT, and the on-screen
// piano with its status line (a Panel for the terminal to show below the PC's screen).
#include <functional>
#include <memory>

#include "host/midi/midi_host.h"
#include "host/piano/piano.h"
#include "host/synth/synth.h"
#include "pc/machine.h"

namespace host {

class SoundWiring {
 public:
  // wake ends the program thread's wait (the real clock's Wake); any thread may call it. Build it
  // after the machine and destroy it before.
  SoundWiring(pc::Machine& machine, std::function<void()> wake);
  ~SoundWiring();
  SoundWiring(const SoundWiring&) = delete;
  SoundWiring& operator=(const SoundWiring&) = delete;

  Panel& PianoPanel() { return *Keys; }
  PianoStatus Status() const;

 private:
  std::unique_ptr<Synth> BuiltIn;
  std::unique_ptr<MidiHost> Midi;
  std::unique_ptr<Piano> Keys;
};

}  // namespace host
