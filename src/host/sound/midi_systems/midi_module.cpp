#include "host/sound/midi_systems/midi_module.h"

#include <cstdlib>

#include "host/base/modules/opened_once.h"
#include "host/base/modules/opener.h"
#include "host/sound/library_messages/quiet_libraries.h"

// Defined only in a program that links the module in.
extern "C" const host::ModuleHead* TonarilMidiModule() __attribute__((weak));

namespace host {
namespace {

OpenedOnce<OpenedModule>& Opening() {
  static OpenedOnce<OpenedModule> opening;
  return opening;
}

}  // namespace

const OsMidiModule* OpenMidiModule(std::string* why) {
  const OpenedModule& opened = Opening().Get([] {
    return OpenModule({"MIDI module", ModulePath(MidiModuleFileName), "TonarilMidiModule",
                       TONARIL_MIDI_MODULE_TAG, &KeepLibraryMessage, TonarilMidiModule});
  });
  if (why) *why = opened.Why;
  return static_cast<const OsMidiModule*>(opened.Table);
}

std::string MidiModuleProblem() {
  const OpenedModule* opened = Opening().IfDone();
  return opened ? opened->Why : "";
}

void StartNoJackServer() {
  // Set only while unset: a second call, with other threads running, must not write the
  // environment.
  if (!getenv("JACK_NO_START_SERVER")) setenv("JACK_NO_START_SERVER", "1", 1);
}

}  // namespace host
