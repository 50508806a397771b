#pragma once
// The set-up of most of the program's tests: a fresh scripted PC (current from here on) and every
// module of the program back at its starting state.
#include <gtest/gtest.h>

#include "shared/module_state.h"
#include "support/scripted_pc.h"

namespace tonaril::test {

class FreshProgram : public ::testing::Test {
 protected:
  FreshProgram() { ModuleState::ResetAll(); }
  ScriptedPc pc;
};

// The same for a table of cases.
template <class Case>
class FreshProgramWithParam : public FreshProgram, public ::testing::WithParamInterface<Case> {};

}  // namespace tonaril::test
