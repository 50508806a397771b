// The scripted PC itself: what a test sees when the program waits for what the script never gives.
#include <gtest/gtest.h>

#include "pc/services/bios_keyboard.h"
#include "support/scripted_pc.h"

namespace {

using tonaril::test::ScriptedPc;

TEST(ScriptedHost, WaitingForInputThatNeverComesFailsClearly) {
  ScriptedPc pc;
  EXPECT_THROW(pc::BiosReadKey(), tonaril::test::ScriptStalled);
}

}  // namespace
