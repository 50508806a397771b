// The mouse through its driver: presence, buttons, motion, the release wait and the exit handler.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "pc/services/exit_chain.h"
#include "support/case_name.h"
#include "support/fresh_program.h"
#include "support/scripted_pc.h"
#include "shared/module_state.h"
#include "toolkit/mouse.h"

namespace {

using tonaril::test::ScriptedPc;
using Mouse = tonaril::test::FreshProgram;

// Drives the toolkit's mouse routines against a simulated driver whose buttons, motion and reset
// count the tests set or read directly. ResetMouse records in the global Mouse state whether a
// driver answered, and the other calls go by that flag, so tests that expect mouse input reset
// first. The release wait is measured on the simulated clock, also across midnight, where the time
// of day starts again at 0. The exit handler is checked by the order in which the chained handlers
// see the driver's reset count rise.
constexpr uint32_t HundredthsPerDay = 8'640'000;

TEST(MouseReset, TellsWhetherADriverAnswered) {
  {
    ScriptedPc pc;
    ModuleState::ResetAll();
    ResetMouse();
    // The leading :: picks the toolkit's global state, because plain Mouse in this namespace is
    // the fixture.
    EXPECT_TRUE(::Mouse.MousePresent);
  }
  {
    ScriptedPc pc({.MousePresent = false});
    ModuleState::ResetAll();
    ::Mouse.MousePresent = true;
    // The flag was set to true just before, so a reset that finds no driver has to clear it.
    ResetMouse();
    EXPECT_FALSE(::Mouse.MousePresent);
  }
}

struct MaskCase {
  uint16_t Held;
  uint8_t Mask;
  bool Up;
};

// A button counts as up when held and mask share no bit: held 5 with mask 2 is up, with mask 4 it
// is not. A mask of 0 is therefore up whatever is held, while MouseButtonDown takes no mask and
// reports any button.
TEST_F(Mouse, ButtonUpLooksOnlyAtTheMask) {
  ResetMouse();
  const MaskCase cases[] = {{0, 7, true},  {1, 1, false}, {1, 2, true},  {1, 6, true},
                            {2, 2, false}, {2, 1, true},  {4, 4, false}, {4, 3, true},
                            {3, 4, true},  {5, 2, true},  {5, 4, false}, {6, 1, true},
                            {7, 1, false}, {2, 0, true}};
  for (const MaskCase& c : cases) {
    pc.Machine().Mouse.SetButtons(c.Held);
    EXPECT_EQ(MouseButtonUp(c.Mask), c.Up) << "held " << c.Held << " mask " << int(c.Mask);
    EXPECT_EQ(MouseButtonDown(), c.Held != 0) << "held " << c.Held;
  }
}

TEST_F(Mouse, MotionGivesTheDirectionAndTakesTheCount) {
  ResetMouse();
  EXPECT_EQ(MouseMotion(), MouseDirection::None);
  pc.Machine().Mouse.AddMotion(3);
  EXPECT_EQ(MouseMotion(), MouseDirection::Down);
  EXPECT_EQ(MouseMotion(), MouseDirection::None);  // cleared by the reading
  pc.Machine().Mouse.AddMotion(-1);
  EXPECT_EQ(MouseMotion(), MouseDirection::Up);
  // Motion adds up between two readings, so -2 and 2 cancel out.
  pc.Machine().Mouse.AddMotion(-2);
  pc.Machine().Mouse.AddMotion(2);
  EXPECT_EQ(MouseMotion(), MouseDirection::None);
}

// A driver is installed and busy, but the last reset found no mouse: the driver is not asked.
TEST_F(Mouse, WithoutAMouseTheDriverIsLeftAlone) {
  // This test never calls ResetMouse, so the flag still has its starting value.
  EXPECT_FALSE(::Mouse.MousePresent);
  pc.Machine().Mouse.SetButtons(7);
  pc.Machine().Mouse.AddMotion(-5);
  for (uint8_t mask : {1, 2, 4, 7}) EXPECT_TRUE(MouseButtonUp(mask)) << int(mask);
  EXPECT_FALSE(MouseButtonDown());
  EXPECT_EQ(MouseMotion(), MouseDirection::None);
  const uint64_t before = pc.NowMicros();
  WaitMouseRelease(100);
  EXPECT_EQ(pc.NowMicros(), before);  // at once
  EXPECT_EQ(pc.Machine().Mouse.TakeMotion(), -5);  // the counter was never read
}

// The units differ: the start and the time-out are in hundredths of a second, the other two times
// in milliseconds, so a time-out of 100 returns after 1000.
struct ReleaseCase {
  const char* What;
  uint32_t StartTimeOfDay;
  uint16_t TimeoutHundredths;
  int ReleaseAfterMs;  // -1: held throughout
  uint64_t ReturnsAfterMs;
};

class WaitMouseReleaseTest : public ::testing::TestWithParam<ReleaseCase> {};

TEST_P(WaitMouseReleaseTest, ReturnsAtTheReleaseOrTheTimeOut) {
  const ReleaseCase& c = GetParam();
  // Built here and not in the fixture, because each case needs its own time of day.
  ScriptedPc pc({}, c.StartTimeOfDay);
  ModuleState::ResetAll();
  ResetMouse();
  pc.Machine().Mouse.SetButtons(1);
  // The release has to be scheduled before the wait begins, since nothing else runs until the wait
  // returns.
  if (c.ReleaseAfterMs >= 0) pc.After(static_cast<uint32_t>(c.ReleaseAfterMs)).Buttons(0);
  const uint64_t start = pc.NowMicros();
  WaitMouseRelease(c.TimeoutHundredths);
  const uint64_t waitedMs = (pc.NowMicros() - start) / 1000;
  // A release ends the wait at once; a time-out counts in the clock's ticks, so it ends within one
  // of its time, either side, by where in a tick the wait began.
  const uint64_t tickMs = c.ReleaseAfterMs >= 0 ? 0 : tonaril::test::ClockTickMicros / 1000 + 1;
  // The tolerance is added on the left, as subtracting it from an unsigned time could wrap below
  // zero.
  EXPECT_GE(waitedMs + tickMs, c.ReturnsAfterMs) << c.What;
  EXPECT_LE(waitedMs, c.ReturnsAfterMs + tickMs) << c.What;
}

// Starting 50 hundredths before midnight, a time-out of 100 ends when the clock reads 50, less
// than at the start, so elapsed time must allow for the new day. In the release case the button
// comes up 30 hundredths past midnight.
INSTANTIATE_TEST_SUITE_P(
    Waits, WaitMouseReleaseTest,
    ::testing::Values(
        ReleaseCase{"released at noon", 12u * 360000, 100, 400, 400},
        ReleaseCase{"held at noon", 12u * 360000, 100, -1, 1000},
        ReleaseCase{"held, half a second before midnight", HundredthsPerDay - 50, 100, -1, 1000},
        ReleaseCase{"held, a hundredth before midnight", HundredthsPerDay - 1, 100, -1, 1000},
        ReleaseCase{"released after midnight", HundredthsPerDay - 20, 100, 500, 500},
        ReleaseCase{"held, short time-out", 12u * 360000, 30, -1, 300}),
    tonaril::test::CaseWhat());

TEST_F(Mouse, ReleaseWaitWithNoButtonHeldReturnsAtOnce) {
  ResetMouse();
  const uint64_t start = pc.NowMicros();
  WaitMouseRelease(100);
  EXPECT_LT(pc.NowMicros() - start, 20'000u);
}

// Handlers that note, when they run, how often the mouse driver has been reset.
std::vector<std::string> Log;
// Each handler keeps its predecessor here and puts it back as it runs, which hands the exit on
// down the chain.
pc::ExitProc EarlierHandlerNext = nullptr;
pc::ExitProc LaterHandlerNext = nullptr;

void LogResets(const char* who) {
  Log.push_back(std::string(who) + " after " + std::to_string(pc::Current().Mouse.ResetCount()) +
                " resets");
}
void EarlierHandler() {
  pc::SetExitProc(EarlierHandlerNext);
  LogResets("earlier");
}
void LaterHandler() {
  pc::SetExitProc(LaterHandlerNext);
  LogResets("later");
}

// Handlers run in the reverse order of their installation. With r resets at the start, InitMouse
// makes it r + 1, which the program and the later handler see; MouseExitHandler then resets again,
// so the earlier one sees r + 2.
TEST_F(Mouse, ExitHandlerResetsTheDriverInItsPlaceInTheChain) {
  Log.clear();
  int resetsAtStart = 0;
  const int code = pc.Run([&] {
    resetsAtStart = pc.Machine().Mouse.ResetCount();
    EarlierHandlerNext = pc::GetExitProc();
    pc::SetExitProc(EarlierHandler);
    InitMouse();
    EXPECT_TRUE(::Mouse.MousePresent);
    EXPECT_EQ(pc::GetExitProc(), &MouseExitHandler);
    // Read after InitMouse, so the later handler passes control on to MouseExitHandler.
    LaterHandlerNext = pc::GetExitProc();
    pc::SetExitProc(LaterHandler);
    LogResets("program");
    pc::Halt(0);
  });
  EXPECT_EQ(code, 0);
  const int r = resetsAtStart;
  EXPECT_EQ(Log, (std::vector<std::string>{"program after " + std::to_string(r + 1) + " resets",
                                           "later after " + std::to_string(r + 1) + " resets",
                                           "earlier after " + std::to_string(r + 2) + " resets"}));
  EXPECT_EQ(pc::GetExitProc(), nullptr);
}

TEST(MouseReset, ExitHandlerAloneEndsTheChain) {
  ScriptedPc pc({.MousePresent = false});
  ModuleState::ResetAll();
  const int code = pc.Run([&] {
    InitMouse();
    EXPECT_FALSE(::Mouse.MousePresent);
    pc.Machine().Mouse.AddMotion(4);
    pc::Halt(0);
  });
  EXPECT_EQ(code, 0);
  // One reset comes from InitMouse and one from the exit handler, which also resets when no mouse
  // was found.
  EXPECT_EQ(pc.Machine().Mouse.ResetCount(), 2);
  EXPECT_EQ(pc::GetExitProc(), nullptr);
}

}  // namespace
