#pragma once
// What the module of the OS's MIDI systems gives: TonarilMidiModule(), looked up by that name. The
// module (src/host/sound/midi_systems/os/: the ALSA sequencer and JACK) is a shared object linked
// against alsa-lib and libjack, opened by midi_module.h when a MIDI system is first opened, so that
// a run that opens none never maps those libraries (nor libjack's database library). The binary
// opens it only if it was built from the same headers as this one and those it includes: the
// build's tag of them (TONARIL_MIDI_MODULE_TAG) is in the entry's head.
#include <functional>
#include <memory>

#include "host/base/modules/module_head.h"
#include "host/sound/midi_systems/midi_back_end.h"

namespace host {

// The head's table. The head's SendMessagesTo: where alsa-lib's and libjack's diagnostics go, from
// any thread (none go to the screen).
struct OsMidiModule {
  // nullptr when the ALSA sequencer cannot be opened (os/alsa_back_end.h).
  std::unique_ptr<MidiBackEnd> (*OpenAlsa)();
  // No back end when no JACK server runs; stopRequested ends a wait for one that does not answer
  // (os/jack_back_end.h). The back end's carrier is the client's audio outputs.
  OpenedMidi (*OpenJack)(const std::function<bool()>& stopRequested);
};

}  // namespace host

extern "C" const host::ModuleHead* TonarilMidiModule();
