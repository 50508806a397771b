#pragma once
// The on-screen piano: a keyboard of two octaves or more (and the C above) below the PC's screen,
// shiftable by octaves with the arrows at its ends, middle C marked. A click plays its key into the
// card's MIDI IN as a keyboard on the desk would: note-on on channel 1 with velocity 80, and
// note-off on release. It shows only what the user holds down, never what the program plays.
// Above it the status line (its texts in status_line) holds the built-in synthesizer's switch. With
// one row to spare, or in place of blank rows of a terminal of 24 or 25 rows, the terminal shows
// the status line alone.
//
// Layout: white keys are 3 columns wide with one separator column between them; a black key is 3
// columns over the separator of its two white neighbours, in the upper two of the keyboard's rows.
// The bottom row shows the white keys only and names every C (C4 is middle C, note 60).
#include <functional>
#include <optional>
#include <string>

#include "host/console/panel/panel.h"
#include "host/console/piano/status_line.h"

namespace host {

class Piano : public Panel {
 public:
  static constexpr int KeyboardRows = 3;
  static constexpr uint8_t Velocity = 80;
  static constexpr uint8_t ReleaseVelocity = 64;
  static constexpr int MiddleC = 60;

  using MidiSink = std::function<void(const uint8_t* data, size_t count)>;
  Piano(MidiSink toCard, std::function<PianoStatus()> status, std::function<void()> toggleSynth);

  int Rows() const override { return 1 + KeyboardRows; }
  int MinimumRows() const override { return 1; }
  void Place(int rows, bool mouseReports) override;
  void Draw(std::vector<std::vector<PanelCell>>& cells, int width) override;
  bool Changed() const override;
  // From the status the line was last drawn from: asked at every wait, after the drawing.
  std::optional<uint64_t> Deadline() const override { return DrawnFrom.NoticeChangesAt; }
  void Mouse(PanelMouse event, int column, int row) override;

  // The model behind the drawing, for a given panel width.
  int Octaves(int width) const;
  int LowestNote(int width) const;  // the C at the keyboard's left end
  // The key under a cell of the panel (row 0 is the status line), if any.
  std::optional<int> NoteAt(int column, int row, int width) const;
  // -1 or +1 when the cell is the left or right octave arrow, else 0.
  int ArrowAt(int column, int row, int width) const;
  std::string StatusLine() const;
  // What the computer keyboard does, for the status line's right end. It gives way to the wiring
  // when both do not fit, unless it says that the keyboard piano is on or how to answer when
  // nothing else can.
  std::string KeysText() const;
  // The switch is the status line's first columns, as many as it took when last drawn.
  int SwitchWidth() const;
  std::optional<int> Held() const { return HeldNote; }

 private:
  struct Geometry {
    int Octaves;
    int KeyboardLeft;  // column of the Lowest white key
    int WhiteKeys;
    int Lowest;        // note of the Lowest white key
  };
  Geometry Measure(int width) const;
  PianoStatus Now() const;
  std::string StatusLineOf(const PianoStatus& status) const;
  std::string KeysTextOf(const PianoStatus& status) const;
  bool KeysTextNeededBy(const PianoStatus& status) const;
  void Press(int note);
  void Release();
  void Send(uint8_t status, uint8_t note, uint8_t velocity);

  MidiSink ToCard;
  std::function<PianoStatus()> Status;
  std::function<void()> ToggleSynth;
  std::optional<int> HeldNote;
  int OctaveShift = 0;  // octaves up from the home position (middle C in the middle)
  int LastWidth = 80;
  int RowsShown = 1 + KeyboardRows;
  bool MouseReaches = true;
  bool Dirty = true;
  // What the status line was last drawn from, and the switch's cells in it (-1: not drawn yet).
  PianoStatus DrawnFrom;
  int DrawnSwitchCells = -1;
};

}  // namespace host
