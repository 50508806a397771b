/*
 * Draws the on-screen piano with its status line and turns mouse events into notes. Measure
 * derives the keyboard's geometry from the width and OctaveShift, and NoteAt maps a cell to a
 * note; Draw and Mouse both go through them, so what is clicked is what is drawn. Mouse gets no
 * width, so it relies on the LastWidth that Draw stored. HeldNote holds the one sounding note,
 * changed through Press and Release, and Dirty or a status that differs from DrawnFrom asks for
 * the next Draw.
 */
#include "host/console/piano/piano.h"

#include <algorithm>

#include "pc/midi_bytes.h"

namespace host {
namespace {

constexpr int KeyPitch = 4;  // a white key's 3 columns and the separator after it
constexpr int WhiteOffsets[7] = {0, 2, 4, 5, 7, 9, 11};
constexpr int HasBlackAfter[7] = {1, 1, 0, 1, 1, 1, 0};  // C# D# - F# G# A# -

constexpr uint8_t WhiteKey = 0x70;
constexpr uint8_t BlackKey = 0x00;
constexpr uint8_t HeldKey = 0x30;
constexpr uint8_t MiddleCLabel = 0x04;  // red, on the key's own background
constexpr uint8_t StatusColors = 0x1F;
constexpr uint8_t SwitchColors = 0x1E;
constexpr uint8_t ArrowColors = 0x0E;
constexpr uint8_t ArrowAtLimit = 0x08;

bool IsBlack(int note) {
  const int pitchClass = note % 12;
  return pitchClass == 1 || pitchClass == 3 || pitchClass == 6 || pitchClass == 8 ||
         pitchClass == 10;
}

int WhiteNote(int lowest, int index) { return lowest + 12 * (index / 7) + WhiteOffsets[index % 7]; }

}  // namespace

Piano::Piano(MidiSink toCard, std::function<PianoStatus()> status,
             std::function<void()> toggleSynth)
    : ToCard(std::move(toCard)), Status(std::move(status)), ToggleSynth(std::move(toggleSynth)) {}

// An octave takes 28 columns; the 9 are the top C's 3 and 3 for each arrow. 80 columns give 71 /
// 28 = 2 octaves, 93 give 3. Below 65 the two octaves stay and Draw drops the cells that do not
// fit.
int Piano::Octaves(int width) const { return std::max(2, (width - 9) / 28); }

Piano::Geometry Piano::Measure(int width) const {
  Geometry g;
  g.Octaves = Octaves(width);
  g.WhiteKeys = 7 * g.Octaves + 1;
  const int keyboardWidth = KeyPitch * g.WhiteKeys - 1;
  // At 80 columns, 15 white keys take 59, (80 - 59 - 6) / 2 = 7 stay blank on the left, and the
  // arrow's 3 put the first key at column 10.
  g.KeyboardLeft = std::max(0, (width - keyboardWidth - 6) / 2) + 3;
  // The highest C the keyboard may start at: with two octaves (127 - 24) / 12 * 12 = 96, which
  // ends at note 120.
  const int highestLowest = (127 - 12 * g.Octaves) / 12 * 12;
  g.Lowest = std::clamp(MiddleC - 12 * (g.Octaves / 2) + 12 * OctaveShift, 0, highestLowest);
  return g;
}

int Piano::LowestNote(int width) const { return Measure(width).Lowest; }

std::optional<int> Piano::NoteAt(int column, int row, int width) const {
  if (row < 1 || row > KeyboardRows) return std::nullopt;
  const Geometry g = Measure(width);
  const int x = column - g.KeyboardLeft;
  if (x < 0 || x >= KeyPitch * g.WhiteKeys - 1) return std::nullopt;
  // A black key covers the last column of its left neighbour, the separator and the next key's
  // first column: x 2 to 4 is the C# above the first C. The check of left + 1 keeps the top C's
  // last column from becoming a C#.
  if (row < KeyboardRows && x >= 2 && (x - 2) % KeyPitch <= 2) {
    const int left = (x - 2) / KeyPitch;
    if (left + 1 < g.WhiteKeys && HasBlackAfter[left % 7]) return WhiteNote(g.Lowest, left) + 1;
  }
  // Reached in the bottom row, and between E and F or B and C, where no black key covers the
  // separator.
  if (x % KeyPitch == KeyPitch - 1) return std::nullopt;  // between two white keys
  return WhiteNote(g.Lowest, x / KeyPitch);
}

int Piano::ArrowAt(int column, int row, int width) const {
  if (row < 1 || row > KeyboardRows) return 0;
  const Geometry g = Measure(width);
  const int right = g.KeyboardLeft + KeyPitch * g.WhiteKeys - 1;
  if (column >= g.KeyboardLeft - 3 && column < g.KeyboardLeft) return -1;
  if (column >= right && column < right + 3) return 1;
  return 0;
}

PianoStatus Piano::Now() const { return Status ? Status() : PianoStatus{}; }

std::string Piano::StatusLine() const { return StatusLineOf(Now()); }
std::string Piano::KeysText() const { return KeysTextOf(Now()); }
int Piano::SwitchWidth() const {
  // Once drawn, the width is that of the form on screen, which may be a shortened one, so clicks
  // match it; before that the full text counts.
  if (DrawnSwitchCells >= 0) return DrawnSwitchCells;
  return static_cast<int>(Widen(SwitchText(Now())).size());
}

std::string Piano::StatusLineOf(const PianoStatus& status) const { return StatusLineText(status); }

bool Piano::KeysTextNeededBy(const PianoStatus& status) const {
  return KeysTextNeededFor(status, RowsShown > KeyboardRows && MouseReaches);
}

std::string Piano::KeysTextOf(const PianoStatus& status) const {
  return KeysTextFor(status, KeysTextNeededBy(status));
}

void Piano::Place(int rows, bool mouseReports) {
  if (rows != RowsShown || mouseReports != MouseReaches) Dirty = true;
  RowsShown = rows;
  MouseReaches = mouseReports;
}

// Asked before every wait of the program: the status is taken once and compared with what was
// drawn from (a change of the rows or the mouse makes it dirty).
bool Piano::Changed() const {
  if (Dirty) return true;
  return Now() != DrawnFrom;
}

void Piano::Draw(std::vector<std::vector<PanelCell>>& cells, int width) {
  LastWidth = width;
  Dirty = false;
  cells.assign(Rows(), std::vector<PanelCell>(std::max(0, width)));
  auto put = [&](int row, int column, char32_t glyph, uint8_t attribute) {
    if (column >= 0 && column < width) cells[row][column] = {glyph, attribute};
  };

  const PianoStatus now = Now();
  DrawnFrom = now;
  // The parts from the left, the keys text at the right end; what does not fit gives way.
  const StatusLayout line =
      LayOutStatus(StatusParts(now), KeysPartFor(now, KeysTextNeededBy(now)), width);
  DrawnSwitchCells = line.SwitchCells;
  const int keysFrom = width - static_cast<int>(line.Right.size());
  for (int column = 0; column < width; ++column) {
    char32_t glyph = U' ';
    if (column < static_cast<int>(line.Left.size())) glyph = line.Left[column];
    if (column >= keysFrom) glyph = line.Right[column - keysFrom];
    put(0, column, glyph, column < line.SwitchCells ? SwitchColors : StatusColors);
  }

  const Geometry g = Measure(width);
  const int keyboardWidth = KeyPitch * g.WhiteKeys - 1;
  for (int row = 1; row <= KeyboardRows; ++row) {
    for (int x = 0; x < keyboardWidth; ++x) {
      const int column = g.KeyboardLeft + x;
      const auto note = NoteAt(column, row, width);
      if (!note) {
        put(row, column, U'│', WhiteKey);
        continue;
      }
      const bool black = IsBlack(*note);
      const bool held = HeldNote == note;
      put(row, column, U' ', held ? HeldKey : black ? BlackKey : WhiteKey);
    }
  }
  // Every C is named on its bottom row; middle C in red.
  for (int index = 0; index < g.WhiteKeys; index += 7) {
    const int note = WhiteNote(g.Lowest, index);
    // Note 60 gives 60 / 12 - 1 = 4; note 0 gives C-1, which just fills the key's 3 columns.
    const std::string label = "C" + std::to_string(note / 12 - 1);
    const uint8_t background = HeldNote == note ? HeldKey : WhiteKey;
    const uint8_t attribute = note == MiddleC ? (background & 0xF0) | MiddleCLabel : background;
    for (size_t i = 0; i < label.size() && i < 3; ++i)
      put(KeyboardRows, g.KeyboardLeft + KeyPitch * index + static_cast<int>(i), label[i],
          attribute);
  }
  const int middleRow = (KeyboardRows + 1) / 2;
  // The same limit as in Measure; if the two differ, the arrow's colour no longer tells whether a
  // click moves the keyboard.
  const int highestLowest = (127 - 12 * g.Octaves) / 12 * 12;
  put(middleRow, g.KeyboardLeft - 2, U'◄', g.Lowest > 0 ? ArrowColors : ArrowAtLimit);
  put(middleRow, g.KeyboardLeft + keyboardWidth + 1, U'►',
      g.Lowest < highestLowest ? ArrowColors : ArrowAtLimit);
}

void Piano::Mouse(PanelMouse event, int column, int row) {
  const int width = LastWidth;
  // Handled before any hit test, so the note ends wherever the button is let go.
  if (event == PanelMouse::Release) {
    Release();
    return;
  }
  const auto note = NoteAt(column, row, width);
  // A drag that starts off the keys plays nothing, and one that has slid off them stays silent
  // when it comes back, since HeldNote is empty.
  if (event == PanelMouse::Drag) {
    // Sliding along the keys plays each one it reaches; sliding off them lets go.
    if (!HeldNote) return;
    if (!note) {
      Release();
    } else if (*note != *HeldNote) {
      Press(*note);
    }
    return;
  }
  if (row == 0) {
    if (column < SwitchWidth() && ToggleSynth) {
      ToggleSynth();
      Dirty = true;
    }
    return;
  }
  if (note) {
    Press(*note);
    return;
  }
  if (const int arrow = ArrowAt(column, row, width)) {
    // The shift is kept as the octaves actually moved, so that a click past a limit is not owed.
    const int before = Measure(width).Lowest;
    OctaveShift += arrow;
    const int after = Measure(width).Lowest;
    // At 80 columns and shift 4 the keyboard starts at 96: a click right makes the shift 5, the
    // start stays 96, and 0 - 1 puts it back to 4.
    OctaveShift += (after - before) / 12 - arrow;
    if (after != before) Dirty = true;
  }
}

void Piano::Press(int note) {
  if (HeldNote) Release();  // a release the terminal never reported
  HeldNote = note;
  Send(midi::NoteOn, static_cast<uint8_t>(note), Velocity);
  Dirty = true;
}

void Piano::Release() {
  // Without a held note no note-off goes out, so a release after a click on the status line or an
  // arrow sends nothing.
  if (!HeldNote) return;
  Send(midi::NoteOff, static_cast<uint8_t>(*HeldNote), ReleaseVelocity);
  HeldNote.reset();
  Dirty = true;
}

void Piano::Send(uint8_t status, uint8_t note, uint8_t velocity) {
  const uint8_t message[3] = {status, note, velocity};
  if (ToCard) ToCard(message, sizeof message);
}

}  // namespace host
