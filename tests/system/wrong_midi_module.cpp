// A module of the MIDI systems that says it is of another version (and gives nothing else).
#include "host/sound/midi_systems/os_midi_module.h"

extern "C" const host::OsMidiModule* TonarilMidiModule() {
  static const host::OsMidiModule module{host::OsMidiModule::CurrentVersion + 1, nullptr, nullptr,
                                         nullptr};
  return &module;
}
