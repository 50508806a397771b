#pragma once
// Every module keeps its state in one struct instance. Each registers how to put that instance back
// to its starting values, so the program starts from a clean slate each time it runs (tests run it
// many times in one process).
//
//   MpuDriverState Mpu;
//   static ModuleState MpuState([] { Mpu = {}; });

class ModuleState {
 public:
  explicit ModuleState(void (*reset)());
  // Puts every registered module back to its starting state.
  static void ResetAll();
};
