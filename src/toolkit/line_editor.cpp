#include "toolkit/line_editor.h"

#include "toolkit/console.h"
#include "toolkit/cursor.h"
#include "toolkit/keyboard.h"

namespace {

constexpr uint8_t MonochromeMode = 7;
constexpr uint8_t HiddenStart = 32;
constexpr uint8_t HiddenEnd = 0;

struct CursorShape {
  uint8_t Start = 0;
  uint8_t End = 0;
};

// The state of one EditLine call. index is the number of characters in front of the cursor; the
// cursor stands on character index + 1 (1-based).
struct LineEdit {
  std::string& Text;
  int Width;
  CharSet Refused;
  CursorShape OverstrikeShape;
  CursorShape InsertShape{4, 7};
  bool InsertMode = false;
  int Index = 0;

  int Length() const { return static_cast<int>(Text.size()); }

  void Hide() { SetCursorShape(HiddenStart, HiddenEnd); }
  void ShowEditingShape() {
    const CursorShape shape = InsertMode ? InsertShape : OverstrikeShape;
    SetCursorShape(shape.Start, shape.End);
  }
  static void Back(int count) { CursorBack(static_cast<uint8_t>(count)); }

  // Rewrites the Text from character `from` (1-based) on, after stepping `back` cells back,
  // followed by `extra` blanks for cells the Text no longer covers; the cursor ends where it stood
  // before.
  void RedrawTail(int extra, int back, int from) {
    const std::string tail = from - 1 < Length() ? Text.substr(from - 1) : std::string();
    Hide();
    Back(back);
    WriteText(tail);
    WriteText(std::string(extra, ' '));
    Back(static_cast<int>(tail.size()) - back + extra);
    ShowEditingShape();
  }

  // Puts c at the cursor: inserted in insert mode or at the end, written over the character under
  // the cursor otherwise. A full field takes only overstrikes inside the Text.
  void TypeKey(KeyCode c) {
    if (Refused[c] || (c >= 128 && !Keyboard.AltTyped)) return;
    if (Length() >= Width && (InsertMode || Index >= Length())) return;
    WriteChar(c);
    if (InsertMode || Index == Length()) {
      Text.insert(Text.begin() + Index, static_cast<char>(c));
      if (Index < Length() - 1) RedrawTail(0, 0, Index + 2);
    } else {
      Text[Index] = static_cast<char>(c);
    }
    ++Index;
  }

  void Backspace() {
    if (Index == 0) return;
    Text.erase(Index - 1, 1);
    RedrawTail(1, 1, Index);
    --Index;
    Back(1);
  }

  void BackToStart() {
    Hide();
    Back(Index);
    Index = 0;
    ShowEditingShape();
  }

  void RestoreStartingText(const std::string& startingText) {
    const int extra = Length() > static_cast<int>(startingText.size())
                          ? Length() - static_cast<int>(startingText.size())
                          : 0;
    Text = startingText;
    RedrawTail(extra, Index, 1);
    BackToStart();
  }

  void DeleteUnderCursor() {
    if (Index >= Length()) return;
    Text.erase(Index, 1);
    RedrawTail(1, 0, Index + 1);
  }

  void DeleteToStart() {
    if (Index == 0) return;
    Text.erase(0, Index);
    RedrawTail(Index, Index, 1);
    BackToStart();
  }

  void DeleteToEnd() {
    if (Index >= Length()) return;
    const int count = Length() - Index;
    Text.erase(Index);
    RedrawTail(count, 0, Index + 1);
  }

  void GoToEnd() {
    Hide();
    Back(Index);
    WriteText(Text);
    ShowEditingShape();
    Index = Length();
  }

  void Left() {
    if (Index == 0) return;
    Back(1);
    --Index;
  }

  void Right() {
    if (Index >= Length()) return;
    const uint8_t column = CursorColumn();
    if (column >= ScreenColumns()) {
      MoveCursor(1, static_cast<uint8_t>(CursorRow() + 1));
    } else {
      MoveCursor(static_cast<uint8_t>(column + 1), CursorRow());
    }
    ++Index;
  }
};

bool EndsEditing(KeyCode key) {
  return key == KeyEnter || key == KeyTab || key == KeyEsc || key == KeyUp || key == KeyDown ||
         key == KeyShiftTab;
}

// The keys that a code entered as Alt and keypad digits types as a character instead.
bool TypedWhenAltEntered(KeyCode key) {
  switch (key) {
    case KeyIns: case KeyDel: case KeyCtrlHome: case KeyCtrlEnd:
    case KeyHome: case KeyEnd: case KeyLeft: case KeyRight:
      return true;
    default:
      return false;
  }
}

}  // namespace

void EditLine(std::string& text, uint8_t width, CharSet refused, HelpProcedure help) {
  refused.set(7);
  refused.set(10);
  refused.set(26);
  const CursorShape overstrikeShape =
      VideoMode() == MonochromeMode ? CursorShape{12, 13} : CursorShape{6, 7};
  LineEdit edit{
      .Text = text, .Width = width, .Refused = refused, .OverstrikeShape = overstrikeShape};
  const std::string startingText = text;
  CursorShape entryShape;
  GetCursorShape(entryShape.Start, entryShape.End);

  WriteText(text);
  edit.Hide();
  LineEdit::Back(edit.Length());
  edit.Index = 0;
  edit.ShowEditingShape();

  for (;;) {
    const KeyCode key = ReadKeyOrMouse();
    if (Keyboard.AltTyped && TypedWhenAltEntered(key)) {
      edit.TypeKey(key);
      continue;
    }
    if (EndsEditing(key)) {
      edit.Hide();
      LineEdit::Back(edit.Index);
      WriteText(text);
      Keyboard.LastKey = key;
      break;
    }
    switch (key) {
      case KeyBackspace: edit.Backspace(); break;
      case KeyF1:
        if (help != nullptr) help();
        break;
      case KeyF2: edit.RestoreStartingText(startingText); break;
      case KeyIns:
        edit.InsertMode = !edit.InsertMode;
        edit.ShowEditingShape();
        break;
      case KeyDel: edit.DeleteUnderCursor(); break;
      case KeyCtrlHome: edit.DeleteToStart(); break;
      case KeyCtrlEnd: edit.DeleteToEnd(); break;
      case KeyHome: edit.BackToStart(); break;
      case KeyEnd: edit.GoToEnd(); break;
      case KeyLeft: edit.Left(); break;
      case KeyRight: edit.Right(); break;
      default:
        edit.TypeKey(key);
        // A character in the field's last cell keeps the cursor on it, so the next one overwrites
        // it.
        if (edit.Index > edit.Width - 1) {
          LineEdit::Back(1);
          --edit.Index;
        }
    }
  }
  SetCursorShape(entryShape.Start, entryShape.End);
}
