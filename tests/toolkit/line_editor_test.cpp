// The line editor on the screen: what each key does to the text, the cells of the field, the cursor
// position and its shape, and how the editing ends.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "pc/services/bios_video.h"
#include "support/case_name.h"
#include "support/scripted_pc.h"
#include "toolkit/cursor.h"
#include "toolkit/keyboard.h"
#include "toolkit/line_editor.h"
#include "shared/module_state.h"
#include "toolkit/mouse.h"

namespace {

using tonaril::test::ScanCodeOf;
using tonaril::test::ScriptedPc;

// Scan codes of the extended keys the editor knows.
constexpr uint8_t ScanF1 = 59, ScanF2 = 60, ScanHome = 71, ScanUp = 72, ScanPgUp = 73,
                  ScanLeft = 75, ScanRight = 77, ScanEnd = 79, ScanDown = 80, ScanIns = 82,
                  ScanDel = 83, ScanCtrlEnd = 117, ScanCtrlHome = 119, ScanShiftTab = 15,
                  ScanAltA = 30;

constexpr int FieldColumn = 10;
constexpr int FieldRow = 5;
constexpr uint8_t EntryStart = 0, EntryEnd = 13;  // a shape the editor never uses itself

// One script step per key: the editor drops keys typed ahead of the one it reads.
void Chars(ScriptedPc& pc, std::string_view text) {
  for (char c : text) pc.Key(static_cast<uint8_t>(c), ScanCodeOf(c));
}
void Backspace(ScriptedPc& pc) { pc.Key(8, 0x0E); }
void Repeat(ScriptedPc& pc, int times, uint8_t scan) {
  for (int i = 0; i < times; ++i) pc.Extended(scan);
}

struct CursorShape {
  uint8_t Start, End;
  bool operator==(const CursorShape&) const = default;
};
CursorShape Shape() {
  CursorShape shape{};
  GetCursorShape(shape.Start, shape.End);
  return shape;
}

class LineEditor : public testing::Test {
 protected:
  explicit LineEditor(pc::MachineConfig config = {}) : Pc(config) {
    ModuleState::ResetAll();
    ResetMouse();
    MoveCursor(FieldColumn, FieldRow);
    SetCursorShape(EntryStart, EntryEnd);
  }

  // Edits text in a field at (FieldColumn, FieldRow) and checks what every edit must leave behind:
  // the whole text written from the field's start, the cursor right after it, the entry shape back.
  std::string Edit(std::string text, uint8_t width, CharSet refused = {}) {
    EditLine(text, width, refused, Help);
    EXPECT_EQ(Pc.Row(FieldRow).substr(FieldColumn - 1, text.size()), text);
    EXPECT_EQ(CursorColumn(), FieldColumn + text.size());
    EXPECT_EQ(CursorRow(), FieldRow);
    EXPECT_EQ(Shape(), (CursorShape{EntryStart, EntryEnd}));
    EXPECT_TRUE(Pc.ScriptDone());
    return text;
  }

  // The field's cells from its start.
  std::string Cells(size_t count) const { return Pc.Row(FieldRow).substr(FieldColumn - 1, count); }

  // A check made while the editor waits for its next key.
  void While(std::function<void()> check) {
    Pc.Do([check](ScriptedPc&) { check(); }, "check the field");
  }
  void ExpectCursorOn(int character, CursorShape shape) {
    While([character, shape] {
      EXPECT_EQ(CursorColumn(), FieldColumn + character - 1);
      EXPECT_EQ(CursorRow(), FieldRow);
      EXPECT_EQ(Shape(), shape);
    });
  }

  static void Help() { ++HelpCalls; }
  static inline int HelpCalls = 0;

  ScriptedPc Pc;
  static constexpr CursorShape Overstrike{6, 7};
  static constexpr CursorShape Insert{4, 7};
};

// Each case: starting text and width, the keys, then the text returned, the field's cells and the
// key that ended the editing.
struct EditCase {
  const char* Name;
  const char* Start;
  uint8_t Width;
  std::function<void(ScriptedPc&)> Keys;
  const char* Text;
  const char* Cells;  // the field's Cells after the editing, blanks included
  KeyCode LastKey;
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.Name; }

class LineEditorCases : public LineEditor, public testing::WithParamInterface<EditCase> {};

TEST_P(LineEditorCases, LeavesTheTextTheCellsAndTheEndingKey) {
  const EditCase& c = GetParam();
  c.Keys(Pc);
  EXPECT_EQ(Edit(c.Start, c.Width), c.Text);
  EXPECT_EQ(Cells(std::string_view(c.Cells).size()), c.Cells);
  EXPECT_EQ(Keyboard.LastKey, c.LastKey);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, LineEditorCases,
    testing::Values(
        EditCase{"TypingOverstrikesFromTheStart", "2000", 11,
                 [](ScriptedPc& pc) { Chars(pc, "-5\r"); }, "-500", "-500    ", KeyEnter},
        EditCase{"EscKeepsTheEdits", "abc", 10, [](ScriptedPc& pc) { Chars(pc, "x\x1b"); }, "xbc",
                 "xbc ", KeyEsc},
        EditCase{"TypingPastTheEndAppends", "ab", 10, [](ScriptedPc& pc) { Chars(pc, "wxyz\t"); },
                 "wxyz", "wxyz ", KeyTab},
        EditCase{"InsertModeMovesTheRestRight", "abcdef", 10,
                 [](ScriptedPc& pc) {
                   Repeat(pc, 2, ScanRight);
                   pc.Extended(ScanIns);
                   Chars(pc, "XY\r");
                 },
                 "abXYcdef", "abXYcdef ", KeyEnter},
        EditCase{"BackspaceDeletesInFrontAndBlanksTheLastCell", "abcdef", 10,
                 [](ScriptedPc& pc) {
                   Repeat(pc, 3, ScanRight);
                   Backspace(pc);
                   Chars(pc, "Z\r");
                 },
                 "abZef", "abZef ", KeyEnter},
        EditCase{"DelDeletesUnderTheCursor", "abcdef", 10,
                 [](ScriptedPc& pc) {
                   Repeat(pc, 2, ScanRight);
                   Repeat(pc, 2, ScanDel);
                   Chars(pc, "Z\r");
                 },
                 "abZf", "abZf  ", KeyEnter},
        EditCase{"CtrlEndDeletesToTheEnd", "abcdef", 10,
                 [](ScriptedPc& pc) {
                   Repeat(pc, 2, ScanRight);
                   pc.Extended(ScanCtrlEnd);
                   Chars(pc, "Z\r");
                 },
                 "abZ", "abZ   ", KeyEnter},
        EditCase{"DeletesAtTheWrongEndDoNothing", "abc", 10,
                 [](ScriptedPc& pc) {
                   Backspace(pc);
                   pc.Extended(ScanCtrlHome).Extended(ScanLeft).Extended(ScanEnd);
                   pc.Extended(ScanDel).Extended(ScanCtrlEnd).Extended(ScanRight);
                   Chars(pc, "d\r");
                 },
                 "abcd", "abcd ", KeyEnter},
        EditCase{"HomeGoesToTheFieldStart", "abc", 10,
                 [](ScriptedPc& pc) {
                   pc.Extended(ScanEnd).Extended(ScanHome);
                   Chars(pc, "X\r");
                 },
                 "Xbc", "Xbc ", KeyEnter},
        EditCase{"LeftStepsBack", "abc", 10,
                 [](ScriptedPc& pc) {
                   pc.Extended(ScanEnd).Extended(ScanLeft);
                   Chars(pc, "X\r");
                 },
                 "abX", "abX ", KeyEnter},
        EditCase{"ReturnsTheKeysThatEndIt", "abc", 10,
                 [](ScriptedPc& pc) { pc.Extended(ScanShiftTab); }, "abc", "abc", KeyShiftTab},
        EditCase{"DownEndsIt", "abc", 10, [](ScriptedPc& pc) { pc.Extended(ScanDown); }, "abc",
                 "abc", KeyDown},
        EditCase{"UpEndsIt", "abc", 10, [](ScriptedPc& pc) { pc.Extended(ScanUp); }, "abc", "abc",
                 KeyUp},
        // BEL, LF and SUB are refused even with nothing else refused; so are extended keys.
        EditCase{"RefusesBelLfSubAndExtendedKeys", "ab", 10,
                 [](ScriptedPc& pc) {
                   pc.Key(7, 0x22).Key(10, 0x24).Key(26, 0x2C);
                   pc.Extended(ScanPgUp).Extended(ScanAltA);
                   Chars(pc, "x\r");
                 },
                 "xb", "xb ", KeyEnter},
        // A full field: overstrike replaces inside the text only, and the cursor stays on the last
        // character after one fills the last cell.
        EditCase{"FullFieldInOverstrike", "0123456789", 11,
                 [](ScriptedPc& pc) {
                   pc.Extended(ScanEnd);
                   Chars(pc, "abc");
                   pc.Extended(ScanHome);
                   Chars(pc, "X\r");
                 },
                 "X123456789c", "X123456789c ", KeyEnter},
        EditCase{"FullFieldInInsert", "0123456789", 11,
                 [](ScriptedPc& pc) {
                   pc.Extended(ScanEnd);
                   Chars(pc, "a");
                   pc.Extended(ScanIns);
                   Chars(pc, "b");
                   pc.Extended(ScanHome);
                   Chars(pc, "c\r");
                 },
                 "0123456789a", "0123456789a ", KeyEnter},
        EditCase{"EndOnAFullFieldRefusesAndStepsBack", "abcde", 5,
                 [](ScriptedPc& pc) {
                   pc.Extended(ScanEnd);
                   Chars(pc, "xy\r");
                 },
                 "abcdy", "abcdy ", KeyEnter},
        // A starting text longer than the width: shown whole, editable, and growing again only once
        // it is shorter than the width.
        EditCase{"StartingTextLongerThanTheWidth", "abcdefghij", 5,
                 [](ScriptedPc& pc) {
                   Chars(pc, "X");
                   pc.Extended(ScanRight);
                   pc.Extended(ScanCtrlEnd);
                   Chars(pc, "cdefg\r");
                 },
                 "Xbcdg", "Xbcdg     ", KeyEnter},
        EditCase{"F2AfterGrowthBringsBackTheStartingText", "abc", 10,
                 [](ScriptedPc& pc) {
                   pc.Extended(ScanEnd);
                   Chars(pc, "defgh");
                   Repeat(pc, 2, ScanLeft);
                   pc.Extended(ScanF2);
                   Chars(pc, "Z\r");
                 },
                 "Zbc", "Zbc      ", KeyEnter},
        EditCase{"F2AfterShrinkingBringsBackTheStartingText", "abcdef", 10,
                 [](ScriptedPc& pc) {
                   pc.Extended(ScanCtrlEnd);
                   pc.Extended(ScanF2);
                   pc.Extended(ScanEnd);
                   Chars(pc, "g\r");
                 },
                 "abcdefg", "abcdefg ", KeyEnter},
        EditCase{"CtrlHomeOnTheFourthOfSix", "abcdef", 10,
                 [](ScriptedPc& pc) {
                   Repeat(pc, 3, ScanRight);
                   pc.Extended(ScanCtrlHome);
                   Chars(pc, "Z\r");
                 },
                 "Zef", "Zef    ", KeyEnter},
        // The mouse: upward motion ends like Up, a left click like Enter, a right click like Esc.
        EditCase{"MouseUpwardsEndsLikeUp", "abc", 10,
                 [](ScriptedPc& pc) { pc.Motion(-1).Motion(-1).Motion(-1).Motion(-1); }, "abc",
                 "abc", KeyUp},
        EditCase{"LeftClickEndsLikeEnter", "abc", 10,
                 [](ScriptedPc& pc) {
                   Chars(pc, "x");
                   pc.Buttons(1).After(50).Buttons(0);
                 },
                 "xbc", "xbc", KeyEnter},
        EditCase{"RightClickEndsLikeEsc", "abc", 10,
                 [](ScriptedPc& pc) { pc.Buttons(2).After(50).Buttons(0); }, "abc", "abc", KeyEsc},
        // A code entered as Alt and keypad digits is typed, also where it is an editing key's code;
        // the ending keys end the editing whatever their origin.
        EditCase{"AltEnteredEndCodeIsTyped", "abc", 10,
                 [](ScriptedPc& pc) { pc.Key(133, 0).Key(136, 0).Key(13, 0x1C); },
                 "\x85\x88"
                 "c",
                 "\x85\x88"
                 "c",
                 KeyEnter},
        EditCase{"AltEnteredUpCodeStillEnds", "abc", 10, [](ScriptedPc& pc) { pc.Key(129, 0); },
                 "abc", "abc", KeyUp}),
    tonaril::test::CaseName());

TEST_F(LineEditor, CursorStaysOnTheLastCellOnceTheFieldIsFull) {
  Pc.Extended(ScanEnd);
  ExpectCursorOn(11, Overstrike);
  Chars(Pc, "a");
  ExpectCursorOn(11, Overstrike);  // 11 characters: the cursor stays on the 11th
  Pc.Extended(ScanIns);
  Chars(Pc, "b");  // refused in insert mode; the step back leaves the cursor on the 11th
  ExpectCursorOn(11, Insert);
  While([this] { EXPECT_EQ(Cells(12), "0123456789a "); });
  Pc.Enter();
  EXPECT_EQ(Edit("0123456789", 11), "0123456789a");
}

TEST_F(LineEditor, F2PutsTheCursorAtTheFieldStartAndBlanksWhatTheTextNoLongerCovers) {
  Pc.Extended(ScanEnd);
  Chars(Pc, "defgh");
  Pc.Extended(ScanIns);
  Repeat(Pc, 3, ScanLeft);
  Pc.Extended(ScanF2);
  ExpectCursorOn(1, Insert);  // insert mode stays as it was
  While([this] { EXPECT_EQ(Cells(9), "abc      "); });
  Pc.Esc();
  EXPECT_EQ(Edit("abc", 10), "abc");
}

TEST_F(LineEditor, CtrlHomeShowsTheRestFromTheFieldStart) {
  Repeat(Pc, 3, ScanRight);
  ExpectCursorOn(4, Overstrike);
  Pc.Extended(ScanCtrlHome);
  ExpectCursorOn(1, Overstrike);
  While([this] { EXPECT_EQ(Cells(7), "def    "); });
  Pc.Enter();
  EXPECT_EQ(Edit("abcdef", 10), "def");
}

TEST_F(LineEditor, F1CallsTheHelpAndTheEditingGoesOn) {
  HelpCalls = 0;
  Chars(Pc, "x");
  Pc.Extended(ScanF1);
  ExpectCursorOn(2, Overstrike);
  While([] { EXPECT_EQ(HelpCalls, 1); });
  Chars(Pc, "y\r");
  EXPECT_EQ(Edit("abc", 10), "xyc");
}

TEST_F(LineEditor, RefusedCharactersAreNotTypedAndTheCallersSetIsNotChanged) {
  CharSet refused;
  refused.set('q');
  Chars(Pc, "qzq\r");
  std::string text = "ab";
  EditLine(text, 10, refused, nullptr);
  EXPECT_EQ(text, "zb");
  EXPECT_TRUE(refused['q']);
  EXPECT_EQ(refused.count(), 1u);
}

TEST_F(LineEditor, NulFromCtrl2IsTyped) {
  Pc.Key(0, 3);  // Ctrl-2
  Pc.Enter();
  EXPECT_EQ(Edit("ab", 10), std::string("\0b", 2));
}

TEST_F(LineEditor, ColorShapesTellTheMode) {
  ExpectCursorOn(1, Overstrike);
  Pc.Extended(ScanIns);
  ExpectCursorOn(1, Insert);
  Chars(Pc, "x");
  ExpectCursorOn(2, Insert);
  Pc.Extended(ScanIns);
  ExpectCursorOn(2, Overstrike);
  Pc.Enter();
  EXPECT_EQ(Edit("ab", 10), "xab");
}

class MonochromeLineEditor : public LineEditor {
 protected:
  MonochromeLineEditor() : LineEditor({.Monochrome = true}) {}
  static constexpr CursorShape MonoOverstrike{12, 13};
};

TEST_F(MonochromeLineEditor, KeepsItsShapesAcrossDeletionsAndInsertions) {
  ASSERT_EQ(pc::GetVideoMode(), pc::MonoTextMode);
  ExpectCursorOn(1, MonoOverstrike);
  Pc.Extended(ScanDel);
  ExpectCursorOn(1, MonoOverstrike);
  Pc.Extended(ScanEnd);
  Backspace(Pc);
  ExpectCursorOn(5, MonoOverstrike);
  Pc.Extended(ScanIns);
  Pc.Extended(ScanHome);
  Chars(Pc, "x");
  ExpectCursorOn(2, Insert);
  Pc.Extended(ScanIns);
  Pc.Extended(ScanCtrlEnd);
  ExpectCursorOn(2, MonoOverstrike);
  Pc.Extended(ScanF2);
  ExpectCursorOn(1, MonoOverstrike);
  Pc.Enter();
  EXPECT_EQ(Edit("abcdef", 10), "abcdef");
}

}  // namespace
