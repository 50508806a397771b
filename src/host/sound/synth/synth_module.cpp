#include "host/sound/synth/synth_module.h"

#include <atomic>
#include <mutex>

#include "host/sound/library_messages/quiet_libraries.h"
#include "host/base/modules/module_file.h"

// Defined only in a program that links the engine in.
extern "C" const host::SynthModule* TonarilSynthModule() __attribute__((weak));

namespace host {
namespace {

struct ModuleState {
  std::once_flag Once;
  const SynthModule* Module = nullptr;
  std::string Why;
  std::atomic<bool> Open{false};
  std::atomic<bool> Quiet{false};
};

ModuleState& State() {
  static ModuleState state;
  return state;
}

const SynthModule* Load(std::string& why) {
  if (TonarilSynthModule) return TonarilSynthModule();
  const std::string path = SynthModulePath();
  if (path.empty()) {
    why = "the program's own folder is not known";
    return nullptr;
  }
  ModuleTrouble trouble;
  std::string loaderSays;
  const auto* module = OpenModuleFile<SynthModule>(path, "TonarilSynthModule", trouble, loaderSays);
  if (trouble == ModuleTrouble::NotOpened)
    why = loaderSays.empty() ? "cannot open " + path : loaderSays;
  if (trouble == ModuleTrouble::NotThisVersion)
    why = path + " is not this version's synthesizer module";
  return module;
}

}  // namespace

std::string SynthModulePath() { return ModulePath(ModuleFileName); }

const SynthModule* OpenSynthModule(std::string* why) {
  ModuleState& state = State();
  std::call_once(state.Once, [&state] {
    state.Module = Load(state.Why);
    state.Open.store(state.Module != nullptr);
    if (state.Module && state.Quiet.load()) state.Module->SendMessagesTo(&KeepLibraryMessage);
  });
  if (why) *why = state.Why;
  return state.Module;
}

bool SynthModuleOpen() { return State().Open.load(); }

void QuietSynthLibrary() {
  ModuleState& state = State();
  state.Quiet.store(true);
  if (state.Open.load()) state.Module->SendMessagesTo(&KeepLibraryMessage);
}

std::vector<std::string> AudioDriversBuilt() {
  const SynthModule* module = OpenSynthModule();
  return module ? module->AudioDriversBuilt() : std::vector<std::string>{};
}

std::vector<std::string> AudioDriverOrder() {
  const std::vector<std::string> built = AudioDriversBuilt();
  std::vector<std::string> order;
  for (const char* wanted : {"pipewire", "pulseaudio", "alsa", "jack"}) {
    for (const auto& name : built)
      if (name == wanted) order.push_back(name);
  }
  return order;
}

}  // namespace host
