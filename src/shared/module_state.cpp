/*
 * Keeps the reset functions in the order they registered and runs them in that order.
 */
#include "shared/module_state.h"

#include <vector>

namespace {

// Built on the first call, because static ModuleState objects in other files may register before
// this file's statics exist.
std::vector<void (*)()>& Resets() {
  static std::vector<void (*)()> resets;
  return resets;
}

}  // namespace

ModuleState::ModuleState(void (*reset)()) { Resets().push_back(reset); }

void ModuleState::ResetAll() {
  for (auto reset : Resets()) reset();
}
