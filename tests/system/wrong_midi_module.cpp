// A module of the MIDI systems built from other headers than the binary's: the build compiles it
// against a copy of os_midi_module.h with a member more, and gives it the tag of those headers.
#include "host/sound/midi_systems/os_midi_module.h"

extern "C" const host::ModuleHead* TonarilMidiModule() {
  static const host::OsMidiModule module{};
  static const host::ModuleHead head{TONARIL_MIDI_MODULE_TAG, nullptr, &module};
  return &head;
}
