#pragma once
// A scripted PC whose MPU-401 driver is open, the card in UART mode and MIDI OUT captured from here
// on: the fixture of the tests of what the program sends.
#include <gtest/gtest.h>

#include "midi/mpu401_driver.h"
#include "support/scripted_pc.h"
#include "shared/module_state.h"

namespace tonaril::test {

class OpenCard : public ::testing::Test {
 protected:
  void SetUp() override {
    ModuleState::ResetAll();
    ASSERT_TRUE(MpuOpen(MpuBasePort, 2));
    ASSERT_TRUE(MpuCommand(MpuEnterUartMode));
    pc.MidiOutBytes.clear();
    pc.MidiOutTimes.clear();
  }
  ScriptedPc pc;
};

}  // namespace tonaril::test
