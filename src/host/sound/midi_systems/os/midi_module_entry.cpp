// The module's entry: what the binary looks up once it has opened the module.
#include "host/sound/midi_systems/os/alsa_back_end.h"
#include "host/sound/midi_systems/os/jack_back_end.h"
#include "host/sound/midi_systems/os/quiet_midi_libraries.h"
#include "host/sound/midi_systems/os_midi_module.h"

extern "C" const host::ModuleHead* TonarilMidiModule() {
  static const host::OsMidiModule module{&host::OpenAlsaMidi, &host::OpenJackMidi};
  static const host::ModuleHead head{TONARIL_MIDI_MODULE_TAG, &host::SendMidiLibraryMessagesTo,
                                     &module};
  return &head;
}
