// Reading keys and mouse actions as key codes: ReadKeyOrMouse, WaitKeyOrClick, EscPressed.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/case_name.h"
#include "support/scripted_pc.h"
#include "toolkit/key_codes.h"
#include "toolkit/keyboard.h"
#include "shared/module_state.h"
#include "toolkit/mouse.h"

namespace {

using tonaril::test::ScriptedPc;

// In microseconds of the scripted machine's virtual clock, the unit Elapsed returns.
constexpr uint64_t OneSecond = 1'000'000;

class Input : public ::testing::Test {
 protected:
  // Pc is built from config before this body runs, so ResetMouse already meets the configured
  // machine, with or without a mouse.
  explicit Input(pc::MachineConfig config = {}) : Pc(config) {
    ModuleState::ResetAll();
    ResetMouse();
  }
  // Virtual microseconds since the test began.
  uint64_t Elapsed() { return Pc.NowMicros() - Start; }
  // Keys in the type-ahead buffer now, each with its US scan code.
  void Type(std::string_view text) {
    // The keys go straight into the buffer rather than into the script, so they are waiting before
    // the tested call starts. The checks that never wait depend on this.
    for (char c : text)
      Pc.Machine().Keys.Push({static_cast<uint8_t>(c), tonaril::test::ScanCodeOf(c)});
  }

  ScriptedPc Pc;
  // Must stay declared after Pc, since members are initialised in declaration order and this one
  // reads Pc's clock.
  uint64_t Start = Pc.NowMicros();
};

// Each script step lands at one poll of the input loop, so each Motion step is one reading.
TEST_F(Input, FourReadingsOfMotionGiveUpOrDown) {
  Pc.Motion(-1).Motion(-1).Motion(-1).Motion(-1);
  EXPECT_EQ(ReadKeyOrMouse(), KeyUp);
  EXPECT_EQ(Keyboard.MotionCount, 0);
  // Four more readings are needed because the first result cleared the count.
  Pc.Motion(1).Motion(1).Motion(1).Motion(1);
  EXPECT_EQ(ReadKeyOrMouse(), KeyDown);
  EXPECT_EQ(Keyboard.MotionCount, 0);
}

TEST_F(Input, MotionCountsReadingsNotDistance) {
  // Three readings of 40 count as 3, just as three readings of 1 would; the small fourth one
  // completes the move.
  Pc.Motion(-40).Motion(-40).Motion(-40);
  Pc.Do([](ScriptedPc&) { EXPECT_EQ(Keyboard.MotionCount, 3); }, "check three readings counted");
  Pc.Motion(-1);
  EXPECT_EQ(ReadKeyOrMouse(), KeyUp);
  EXPECT_TRUE(Pc.ScriptDone());
}

TEST_F(Input, ThreeUpsAndOneDownLeaveTwoAndGoOnWaiting) {
  // Upward readings add to the count and a downward one takes 1 off whatever its size: 3 - 1 = 2.
  // Two more upward readings then reach 4.
  Pc.Motion(-1).Motion(-1).Motion(-1).Motion(2);
  Pc.Do([](ScriptedPc&) { EXPECT_EQ(Keyboard.MotionCount, 2); }, "check the count is 2");
  // Half a second without motion does not clear the count.
  Pc.After(500).Motion(-1);
  Pc.Do([](ScriptedPc&) { EXPECT_EQ(Keyboard.MotionCount, 3); }, "check the count is 3");
  Pc.Motion(-1);
  EXPECT_EQ(ReadKeyOrMouse(), KeyUp);
  EXPECT_TRUE(Pc.ScriptDone());
}

// The fourth reading of motion and the key come in the same pass of the loop.
TEST_F(Input, AKeyWinsOverMotionAndDropsTheCount) {
  Pc.Motion(-1).Motion(-1).Motion(-1).Do(
      [](ScriptedPc& pc) {
        // Both events are made inside one script step so that a single poll sees them; as separate
        // steps they would land in different passes and the priority would go untested.
        pc.Machine().Mouse.AddMotion(-1);
        pc.Machine().Keys.Push({'x', tonaril::test::ScanCodeOf('x')});
      },
      "move and type x together");
  EXPECT_EQ(ReadKeyOrMouse(), 'x');
  EXPECT_EQ(Keyboard.MotionCount, 0);
  EXPECT_FALSE(Pc.Machine().Keys.Waiting());
}

TEST_F(Input, AKeyWinsOverAHeldButton) {
  Pc.Do(
      [](ScriptedPc& pc) {
        pc.Machine().Keys.Push({0, 72});
        // The button is never released in this script, so handling it first would cost the full
        // second that the time check rules out.
        pc.Machine().Mouse.SetButtons(1);
      },
      "press Up and the left button together");
  EXPECT_EQ(ReadKeyOrMouse(), KeyUp);
  EXPECT_LT(Elapsed(), OneSecond / 10);  // no wait for the button's release
}

TEST_F(Input, AButtonWinsOverMotionAtTheThreshold) {
  // The fourth reading alone would give KeyUp, so KeyEnter shows that the button is looked at
  // before the count.
  Pc.Motion(-1).Motion(-1).Motion(-1).Do(
      [](ScriptedPc& pc) {
        pc.Machine().Mouse.AddMotion(-1);
        pc.Machine().Mouse.SetButtons(1);
      },
      "move and press the left button together");
  Pc.After(100).Buttons(0);
  EXPECT_EQ(ReadKeyOrMouse(), KeyEnter);
  EXPECT_EQ(Keyboard.MotionCount, 0);
  // The script ends with the release, so this also shows that the call lasted until the button was
  // let go.
  EXPECT_TRUE(Pc.ScriptDone());
}

struct ButtonCase {
  const char* What;
  uint16_t Buttons;
  KeyCode Code;
};

class ButtonTest : public Input, public ::testing::WithParamInterface<ButtonCase> {};

TEST_P(ButtonTest, ReleasedSoonReturnsAtTheRelease) {
  const ButtonCase& c = GetParam();
  // The delay is in milliseconds: a release at 300 must be noticed before 320.
  Pc.Buttons(c.Buttons).After(300).Buttons(0);
  EXPECT_EQ(ReadKeyOrMouse(), c.Code) << c.What;
  EXPECT_GE(Elapsed(), 300'000u);
  EXPECT_LT(Elapsed(), 320'000u);
}

TEST_P(ButtonTest, HeldReturnsAfterOneSecond) {
  const ButtonCase& c = GetParam();
  Pc.Buttons(c.Buttons);
  EXPECT_EQ(ReadKeyOrMouse(), c.Code) << c.What;
  EXPECT_GE(Elapsed(), OneSecond);
  // The wait may overrun by up to one clock tick.
  EXPECT_LE(Elapsed(), OneSecond + tonaril::test::ClockTickMicros);
  // Still held: the next call gives the button again a second later.
  EXPECT_EQ(ReadKeyOrMouse(), c.Code) << c.What;
  // Elapsed still counts from the start of the test, so two waits add up to two seconds.
  EXPECT_GE(Elapsed(), 2 * OneSecond);
}

// Buttons is a bit mask: 1 left, 2 right, 4 middle. Enter needs exactly 1; left and right together
// are 1 + 2 = 3 and give Esc, so testing the left bit alone would be wrong.
INSTANTIATE_TEST_SUITE_P(Buttons, ButtonTest,
                         ::testing::Values(ButtonCase{"left", 1, KeyEnter},
                                           ButtonCase{"right", 2, KeyEsc},
                                           ButtonCase{"middle", 4, KeyEsc},
                                           ButtonCase{"left and right", 3, KeyEsc},
                                           ButtonCase{"all three", 7, KeyEsc}),
                         tonaril::test::CaseWhat());

TEST_F(Input, KeysTypedAheadAreDroppedAfterTheFirst) {
  Pc.Type("abcde");
  EXPECT_EQ(ReadKeyOrMouse(), 'a');
  EXPECT_FALSE(Pc.Machine().Keys.Waiting());
  Pc.Do(
      [](ScriptedPc& pc) {
        // All three keys arrive in one step, so they are in the buffer together when F1 is read
        // and the other two can be dropped.
        for (pc::KeyPair key : {pc::KeyPair{0, 59}, pc::KeyPair{0, 59}, pc::KeyPair{'z', 0x2C}}) {
          pc.Machine().Keys.Push(key);
        }
      },
      "F1 with an auto-repeat, then z");
  EXPECT_EQ(ReadKeyOrMouse(), KeyF1);
  EXPECT_FALSE(Pc.Machine().Keys.Waiting());
}

TEST_F(Input, ReadKeyOrMouseTranslatesExtendedKeys) {
  Pc.Extended(132);
  EXPECT_EQ(ReadKeyOrMouse(), KeyCtrlPgUp);
  Pc.Key(200, 0);
  EXPECT_EQ(ReadKeyOrMouse(), 200);
  // 200 is also the code for Alt-D, so a caller needs this flag to tell the typed character from
  // the key.
  EXPECT_TRUE(Keyboard.AltTyped);
}

class NoMouseDriver : public Input {
 protected:
  NoMouseDriver() : Input({.MousePresent = false}) {}
};

TEST_F(NoMouseDriver, ReadKeyOrMouseTakesKeysOnly) {
  EXPECT_FALSE(Mouse.MousePresent);
  // Five readings are more than the four that give a key with a mouse, and a button is down too,
  // yet two seconds pass until q ends the call.
  Pc.Buttons(1).Motion(-1).Motion(-1).Motion(-1).Motion(-1).Motion(-1).After(2000).Type("q");
  EXPECT_EQ(ReadKeyOrMouse(), 'q');
  EXPECT_TRUE(Pc.ScriptDone());
}

TEST_F(NoMouseDriver, WaitKeyOrClickWaitsForAKey) {
  Pc.Buttons(2).After(2000).Extended(72);
  WaitKeyOrClick();
  // The raw scan code 72 is kept here, not KeyUp.
  EXPECT_EQ(Keyboard.LastKey, 72);
  EXPECT_TRUE(Pc.ScriptDone());
}

struct WaitCase {
  const char* What;
  bool Button;
  uint16_t Buttons;  // with Button
  uint8_t Character, ScanCode;  // otherwise
  KeyCode LastKey;
};

// Differs from the LastKey that each other case expects, so a write to LastKey shows.
constexpr KeyCode Untouched = 99;

class WaitKeyOrClickTest : public Input, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitKeyOrClickTest, LeavesTheUntranslatedKeyInLastKey) {
  const WaitCase& c = GetParam();
  Keyboard.LastKey = Untouched;
  if (c.Button) {
    // The release comes 200 ms after the press as the last step; returning at the press would
    // leave the script unfinished.
    Pc.After(50).Buttons(c.Buttons).After(200).Buttons(0);
  } else {
    Pc.After(50).Key(c.Character, c.ScanCode);
  }
  WaitKeyOrClick();
  EXPECT_EQ(Keyboard.LastKey, c.LastKey) << c.What;
  EXPECT_TRUE(Pc.ScriptDone()) << c.What;  // a click returns once the button is let go
  EXPECT_FALSE(Pc.Machine().Keys.Waiting()) << c.What;
}

// LastKey gets the character, or the scan code when the character is 0. F1 therefore gives 59,
// which is also the code of a semicolon. A click with any button but left alone stores 27; the
// left button by itself stores nothing.
INSTANTIATE_TEST_SUITE_P(
    Inputs, WaitKeyOrClickTest,
    ::testing::Values(WaitCase{"F1", false, 0, 0, 59, 59}, WaitCase{"Up", false, 0, 0, 72, 72},
                      WaitCase{"letter a", false, 0, 'a', 0x1E, 97},
                      WaitCase{"Esc", false, 0, 27, 0x01, 27},
                      WaitCase{"Alt and keypad 2 0 0", false, 0, 200, 0, 200},
                      WaitCase{"right button", true, 2, 0, 0, 27},
                      WaitCase{"middle button", true, 4, 0, 0, 27},
                      WaitCase{"left and right", true, 3, 0, 0, 27},
                      WaitCase{"left button", true, 1, 0, 0, Untouched}),
    tonaril::test::CaseWhat());

TEST_F(Input, WaitKeyOrClickWithAButtonHeldReturnsAfterOneSecond) {
  Keyboard.LastKey = Untouched;
  Pc.Buttons(1);
  WaitKeyOrClick();
  // Even when the wait times out, a left button leaves LastKey alone.
  EXPECT_EQ(Keyboard.LastKey, Untouched);
  EXPECT_GE(Elapsed(), OneSecond);
  EXPECT_LE(Elapsed(), OneSecond + tonaril::test::ClockTickMicros);
}

TEST_F(Input, WaitKeyOrClickTakesOneKeyOnly) {
  Pc.Type("xy");
  WaitKeyOrClick();
  EXPECT_EQ(Keyboard.LastKey, 'x');
  // Unlike ReadKeyOrMouse, this call leaves the keys typed ahead in the buffer.
  EXPECT_EQ(Pc.Machine().Keys.Count(), 1u);
}

// Both are checks, not waits: they look at the type-ahead buffer as it is.
TEST_F(Input, EscPressedConsumesTheWaitingKey) {
  EXPECT_FALSE(EscPressed());  // nothing waits: at once
  // No virtual time at all may pass, so the check can be called inside a busy loop.
  EXPECT_EQ(Elapsed(), 0u);
  Type("A");
  // A key other than Esc is lost by this check, not left for a later read.
  EXPECT_FALSE(EscPressed());
  EXPECT_FALSE(Pc.Machine().Keys.Waiting());
  Pc.Machine().Keys.Push({27, 0x01});
  EXPECT_TRUE(EscPressed());
  EXPECT_FALSE(Pc.Machine().Keys.Waiting());
  Type("bc");
  EXPECT_FALSE(EscPressed());
  EXPECT_EQ(Pc.Machine().Keys.Count(), 1u);  // one key per test
}

TEST_F(Input, KeyAvailableDoesNotRemoveAndFlushEmpties) {
  EXPECT_FALSE(KeyAvailable());
  Type("abc");
  EXPECT_TRUE(KeyAvailable());
  // Asked twice, because a check that took the key would still pass the first time.
  EXPECT_TRUE(KeyAvailable());
  EXPECT_EQ(Pc.Machine().Keys.Count(), 3u);
  FlushKeyboard();
  EXPECT_FALSE(KeyAvailable());
}

}  // namespace
