/*
 * Replaces FluidSynth's log function at each level, so that a message either joins the kept
 * library messages or is dropped.
 */
#include "host/synth/quiet_synth_library.h"

#include <fluidsynth.h>

#include "host/library_messages/quiet_libraries.h"

namespace host {
namespace {

void KeepFluidMessage(int level, const char* text, void*) {
  // Its information and debugging lines are no trouble.
  if (level <= FLUID_WARN) KeepLibraryMessage("FluidSynth", text);
}

void DropFluidMessage(int, const char*, void*) {}

}  // namespace

void QuietSynthLibrary() {
  // Lower levels are graver, so panic, error and warning are kept.
  for (int level = FLUID_PANIC; level <= FLUID_DBG; ++level)
    fluid_set_log_function(level, level <= FLUID_WARN ? &KeepFluidMessage : &DropFluidMessage,
                           nullptr);
}

}  // namespace host
