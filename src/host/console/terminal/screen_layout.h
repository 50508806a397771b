#pragma once
// Where the PC's 80 x 25 screen and the host's panel go on a terminal of a given size, decided
// afresh for each frame from what the screen shows, as a pure step.
//
// A terminal with 26 rows or more shows the whole screen, and the panel below it when its rows fit
// (all of them, or its first MinimumRows()). A terminal of 24 or 25 rows leaves out rows of the
// screen that show nothing across all 80 columns, the lowest ones so that the picture changes
// least: when the panel's first row stands alone (MinimumRows() 1: the status line), as many as
// put that row on the terminal's last row; otherwise, and when the screen has fewer such rows, a
// 25-row terminal shows the whole screen and a 24-row one the screen without its lowest blank row.
// The rows shown follow one another from the terminal's top.
#include <cstdint>
#include <optional>

#include "host/console/terminal/render.h"
#include "pc/services/bios_video.h"

namespace host {

// A set of the PC screen's rows (0 at the top).
struct RowSet {
  uint32_t Bits = 0;

  bool Has(int row) const { return row >= 0 && row < pc::TextRows && (Bits >> row & 1) != 0; }
  void Add(int row) {
    if (row >= 0 && row < pc::TextRows) Bits |= uint32_t{1} << row;
  }
  int Size() const;
  int Above(int row) const;  // how many of them lie above the row
  // The count lowest (highest-numbered) of them; all when there are fewer.
  RowSet Lowest(int count) const;
  bool operator==(const RowSet&) const = default;
};

// The rows that show nothing across all 80 columns: every cell a blank of one and the same
// background, none underlined.
RowSet BlankRows(const uint8_t* frame, ColorDepth depth);

// The rows a panel asks for (0: no panel): all it wants, and what it makes do with.
struct PanelWants {
  int Rows = 0;
  int MinimumRows = 0;
};

struct ScreenLayout {
  bool Shown = false;  // false: too small, the request to enlarge is shown instead
  RowSet Dropped;      // rows of the PC screen left out
  int PanelRows = 0;   // the panel's rows shown, from PanelTop() down
  // The terminal row below the PC rows shown, where the panel starts.
  int PanelTop() const { return pc::TextRows - Dropped.Size(); }
  bool operator==(const ScreenLayout&) const = default;
};

ScreenLayout LayoutOf(const uint8_t* frame, int columns, int rows, ColorDepth depth,
                      PanelWants panel);

// The PC row a terminal row shows; rows below the PC rows shown count on past the screen's end.
int PcRowOf(int terminalRow, RowSet dropped);
// The terminal row that shows a PC row; none when the row is left out.
std::optional<int> TerminalRowOf(int pcRow, RowSet dropped);
// The cursor where the terminal shows it: moved up past the rows left out, hidden on one of them.
CursorLook CursorLookOf(const pc::CursorState& cursor, RowSet dropped);

}  // namespace host
