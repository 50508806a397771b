// The stack of saved screens: whole-screen copies straight to and from text memory, with the
// window.
#include <gtest/gtest.h>

#include <vector>

#include "pc/services/bios_video.h"
#include "support/scripted_pc.h"
#include "toolkit/console.h"
#include "shared/module_state.h"
#include "toolkit/screen_stack.h"

namespace {

using tonaril::test::ScriptedPc;

// This compares the corners alone; tests that care about the cursor check WhereX and WhereY as
// well.
bool SameWindow(const TextWindow& a, const TextWindow& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

// Every cell different: the character and attribute follow the cell's position.
void FillPattern(uint8_t* memory, uint8_t salt) {
  // The sum wraps at 256. Salt 3 gives 3, 10, 17 and so on, and two different salts differ at
  // every position.
  for (int i = 0; i < pc::TextBytes; ++i) memory[i] = static_cast<uint8_t>(i * 7 + salt);
}

class ScreenStackTest : public ::testing::Test {
 protected:
  // InitScreenStack picks the text memory for the machine's video mode, so the scripted PC must
  // already exist.
  void SetUp() override {
    ModuleState::ResetAll();
    InitScreenStack();
  }
  ScriptedPc Pc;
};

TEST_F(ScreenStackTest, PopGivesBackTheScreenAndTheWindow) {
  FillPattern(pc::VideoMemory(pc::ColorTextSegment), 3);
  SetWindow(3, 4, 60, 20);
  const std::vector<uint8_t> before = Pc.Snapshot();
  const TextWindow window = Console.Window;

  PushScreen(10, 5, 30, 12);
  EXPECT_EQ(ScreenStack.ScreenTop, 1);
  EXPECT_TRUE(SameWindow(Console.Window, TextWindow{10, 5, 30, 12}));
  Console.TextAttribute = 0x1F;
  ClearWindow();
  WriteText("inside the window");
  // Without a visible change here, the comparison after PopScreen would prove nothing.
  ASSERT_NE(Pc.Snapshot(), before);

  PopScreen();
  EXPECT_EQ(Pc.Snapshot(), before);
  EXPECT_TRUE(SameWindow(Console.Window, window));
  // The position counts from the window's corner, so 1, 1 is column 3, row 4 of the screen.
  EXPECT_EQ(WhereX(), 1);
  EXPECT_EQ(WhereY(), 1);
  EXPECT_EQ(ScreenStack.ScreenTop, 0);
  EXPECT_EQ(ScreenStack.Saved[1], nullptr);  // the block went back to the heap
}

TEST_F(ScreenStackTest, TheSavedBlockHoldsTheCornersThenTheCells) {
  FillPattern(pc::VideoMemory(pc::ColorTextSegment), 11);
  SetWindow(2, 3, 79, 24);
  const std::vector<uint8_t> screen = Pc.Snapshot();
  PushScreen(1, 1, 10, 10);
  // Saved counts from 1, like ScreenTop. The reference is good only until the level is popped,
  // which frees the block.
  const SavedScreen& block = *ScreenStack.Saved[1];
  // The corners are those of the window in use before the push, stored from 0: 2, 3, 79, 24 become
  // 1, 2, 78, 23.
  EXPECT_EQ(block[0], 1);
  EXPECT_EQ(block[1], 2);
  EXPECT_EQ(block[2], 78);
  EXPECT_EQ(block[3], 23);
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 4, block.end()), screen);
}

TEST_F(ScreenStackTest, TwoLevelsComeBackInReverseOrder) {
  const std::vector<uint8_t> first = Pc.Snapshot();
  PushScreen(5, 5, 40, 15);
  Console.TextAttribute = 0x2E;
  ClearWindow();
  WriteText("level one");
  // Taken after level one has drawn, since this is what the second push saves and the first pop
  // must bring back.
  const std::vector<uint8_t> second = Pc.Snapshot();

  PushScreen(20, 8, 60, 20);
  Console.TextAttribute = 0x4F;
  ClearWindow();
  WriteText("level two");
  EXPECT_EQ(ScreenStack.ScreenTop, 2);

  PopScreen();
  EXPECT_EQ(Pc.Snapshot(), second);
  EXPECT_TRUE(SameWindow(Console.Window, TextWindow{5, 5, 40, 15}));
  PopScreen();
  EXPECT_EQ(Pc.Snapshot(), first);
  // A default TextWindow equals the window in force after the reset.
  EXPECT_TRUE(SameWindow(Console.Window, TextWindow{}));
}

TEST_F(ScreenStackTest, ARectangleOffTheScreenStillSavesAndKeepsTheWindow) {
  SetWindow(4, 4, 50, 20);
  GotoXY(7, 3);
  const std::vector<uint8_t> before = Pc.Snapshot();
  // Column 85 lies beyond the 80 columns, so the window is refused, but the push still takes a
  // level. The caller can therefore pair each push with a pop without checking the rectangle.
  PushScreen(70, 10, 85, 12);
  EXPECT_EQ(ScreenStack.ScreenTop, 1);
  EXPECT_TRUE(SameWindow(Console.Window, TextWindow{4, 4, 50, 20}));
  EXPECT_EQ(WhereX(), 7);  // the cursor did not move either
  WriteText("drawn into the old window");
  PopScreen();
  EXPECT_EQ(Pc.Snapshot(), before);
  EXPECT_EQ(ScreenStack.ScreenTop, 0);
}

TEST_F(ScreenStackTest, MonochromeModeSavesTheMonochromeMemory) {
  ScriptedPc mono({.Monochrome = true});
  // The fixture's SetUp ran on the colour machine, so the module is set up again on this one.
  ModuleState::ResetAll();
  InitScreenStack();
  EXPECT_EQ(ScreenStack.ScreenMemory, pc::VideoMemory(pc::MonoTextSegment));

  uint8_t* monoMemory = pc::VideoMemory(pc::MonoTextSegment);
  FillPattern(monoMemory, 5);
  // The colour memory gets another pattern, so a copy from the wrong segment cannot pass for the
  // right one.
  FillPattern(pc::VideoMemory(pc::ColorTextSegment), 99);
  const std::vector<uint8_t> before(monoMemory, monoMemory + pc::TextBytes);
  PushScreen(1, 1, 80, 25);
  ClearWindow();
  PopScreen();
  EXPECT_EQ(std::vector<uint8_t>(monoMemory, monoMemory + pc::TextBytes), before);
  EXPECT_EQ(mono.Snapshot(), before);
}

TEST_F(ScreenStackTest, ColorModeSavesTheColorMemory) {
  EXPECT_EQ(ScreenStack.ScreenMemory, pc::VideoMemory(pc::ColorTextSegment));
}

// Beyond ten saved screens a push opens its window but saves nothing, and its pop restores nothing;
// the ten saved screens still come back in order. A pop with nothing saved changes nothing.
TEST_F(ScreenStackTest, PushesBeyondTenAndPopsBeyondNoneAreHarmless) {
  std::vector<std::vector<uint8_t>> screens;
  for (int level = 1; level <= 12; ++level) {
    // screens[level - 1] is the picture just before that level's push, so it is what the matching
    // pop should restore.
    screens.push_back(Pc.Snapshot());
    PushScreen(static_cast<uint8_t>(level), static_cast<uint8_t>(level), 70, 20);
    EXPECT_TRUE(SameWindow(Console.Window, TextWindow{static_cast<uint8_t>(level),
                                                      static_cast<uint8_t>(level), 70, 20}));
    // Each level clears with its own attribute, 0x11 to 0x1C, so the saved pictures all differ.
    Console.TextAttribute = static_cast<uint8_t>(0x10 + level);
    ClearWindow();
  }
  EXPECT_EQ(ScreenStack.ScreenTop, MaxSavedScreens);
  // This picture includes what levels 11 and 12 drew. Their pops leave it as it is, and ScreenTop
  // stays at ten, so the unsaved pushes have to be counted apart from it.
  const std::vector<uint8_t> top = Pc.Snapshot();

  PopScreen();  // level 12: nothing saved
  PopScreen();  // level 11: nothing saved
  EXPECT_EQ(Pc.Snapshot(), top);
  EXPECT_EQ(ScreenStack.ScreenTop, MaxSavedScreens);
  for (int level = 10; level >= 1; --level) {
    PopScreen();
    // The pop of level 10 brings back screens[9], and the last one the starting screen,
    // screens[0].
    EXPECT_EQ(Pc.Snapshot(), screens[static_cast<size_t>(level - 1)]) << level;
  }
  EXPECT_EQ(ScreenStack.ScreenTop, 0);
  EXPECT_TRUE(SameWindow(Console.Window, TextWindow{}));

  SetWindow(5, 5, 10, 10);
  const std::vector<uint8_t> clean = Pc.Snapshot();
  PopScreen();
  EXPECT_EQ(Pc.Snapshot(), clean);
  EXPECT_EQ(ScreenStack.ScreenTop, 0);
  EXPECT_TRUE(SameWindow(Console.Window, TextWindow{5, 5, 10, 10}));

  // An extra pop must not leave a count behind that would make this push or its pop be skipped.
  PushScreen(1, 1, 80, 25);  // and the stack still works after it
  ClearWindow();
  PopScreen();
  EXPECT_EQ(Pc.Snapshot(), clean);
}

}  // namespace
