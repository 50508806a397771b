#include "host/sound/midi_systems/midi_module.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "host/sound/library_messages/quiet_libraries.h"
#include "host/base/modules/module_file.h"

// Defined only in a program that links the module in.
extern "C" const host::OsMidiModule* TonarilMidiModule() __attribute__((weak));

namespace host {
namespace {

struct ModuleState {
  std::once_flag Once;
  const OsMidiModule* Module = nullptr;
  std::string Why;
  std::atomic<bool> Tried{false};  // set once Module and Why are
  std::atomic<bool> Open{false};
  std::atomic<bool> Quiet{false};
};

ModuleState& State() {
  static ModuleState state;
  return state;
}

const OsMidiModule* Load(std::string& why) {
  if (TonarilMidiModule) return TonarilMidiModule();
  const std::string path = MidiModulePath();
  if (path.empty()) {
    why = "the MIDI module cannot be found: the program's own folder is not known";
    return nullptr;
  }
  ModuleTrouble trouble;
  std::string loaderSays;
  const auto* module = OpenModuleFile<OsMidiModule>(path, "TonarilMidiModule", trouble, loaderSays);
  if (trouble == ModuleTrouble::NotOpened)
    why = "the MIDI module cannot be opened: " + (loaderSays.empty() ? path : loaderSays);
  if (trouble == ModuleTrouble::NotThisVersion) why = path + " is not this version's MIDI module";
  return module;
}

}  // namespace

std::string MidiModulePath() { return ModulePath(MidiModuleFileName); }

const OsMidiModule* OpenMidiModule(std::string* why) {
  ModuleState& state = State();
  std::call_once(state.Once, [&state] {
    state.Module = Load(state.Why);
    // Open before Quiet is read, as QuietMidiLibraries sets Quiet before it reads Open: one of the
    // two hands the module the store (or both do, which is harmless).
    state.Open.store(state.Module != nullptr);
    if (state.Module && state.Quiet.load()) state.Module->SendMessagesTo(&KeepLibraryMessage);
    state.Tried.store(true);
  });
  if (why) *why = state.Why;
  return state.Module;
}

bool MidiModuleOpen() { return State().Open.load(); }

std::string MidiModuleProblem() {
  const ModuleState& state = State();
  return state.Tried.load() ? state.Why : "";
}

void QuietMidiLibraries() {
  ModuleState& state = State();
  state.Quiet.store(true);
  if (state.Open.load()) state.Module->SendMessagesTo(&KeepLibraryMessage);
  // Any library that opens a JACK client (the synthesizer's audio driver among them) joins a server
  // that already runs and never starts one of its own. Set only while unset: a second call, with
  // other threads running, must not write the environment.
  if (!getenv("JACK_NO_START_SERVER")) setenv("JACK_NO_START_SERVER", "1", 1);
}

}  // namespace host
