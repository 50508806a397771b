/*
 * Opens the engine's module through one function-local static shared by every caller, and picks
 * from the drivers its table reports those to try, in order of preference.
 */
#include "host/sound/synth/synth_module.h"

#include "host/base/modules/opened_once.h"
#include "host/base/modules/opener.h"
#include "host/sound/library_messages/quiet_libraries.h"

// Defined only in a program that links the engine in.
extern "C" const host::ModuleHead* TonarilSynthModule() __attribute__((weak));

namespace host {
namespace {

OpenedOnce<OpenedModule>& Opening() {
  static OpenedOnce<OpenedModule> opening;
  return opening;
}

}  // namespace

const SynthModule* OpenSynthModule(std::string* why) {
  const OpenedModule& opened = Opening().Get([] {
    // The last entry is a weak symbol: its address is null unless the program links the engine in.
    return OpenModule({"synthesizer module", ModulePath(ModuleFileName), "TonarilSynthModule",
                       TONARIL_SYNTH_MODULE_TAG, &KeepLibraryMessage, TonarilSynthModule});
  });
  if (why) *why = opened.Why;
  return static_cast<const SynthModule*>(opened.Table);
}

std::vector<std::string> AudioDriversBuilt() {
  const SynthModule* module = OpenSynthModule();
  return module ? module->AudioDriversBuilt() : std::vector<std::string>{};
}

std::vector<std::string> AudioDriverOrder() {
  const std::vector<std::string> built = AudioDriversBuilt();
  std::vector<std::string> order;
  // The order is this list's, not the engine's: built as alsa, jack, pulseaudio, it gives
  // pulseaudio, alsa, jack. A driver not named here is left out.
  for (const char* wanted : {"pipewire", "pulseaudio", "alsa", "jack"}) {
    for (const auto& name : built)
      if (name == wanted) order.push_back(name);
  }
  return order;
}

}  // namespace host
