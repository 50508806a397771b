#pragma once
// The real terminal, through ncursesw for output only: the PC's 80 x 25 screen at the top left, the
// host's panel below it when the terminal has the rows, or a request to enlarge a terminal that is
// too small. A terminal one row short (80 x 24) shows the screen without its lowest blank row while
// it has one. Input is read raw by the host (ncurses' keypad stays off); this class only puts the
// terminal into raw mode, switches mouse tracking on (any motion, SGR reports) and back off.
// NO_COLOR (set and not empty) gets the screen of a terminal without colours.
#include <optional>
#include <string>
#include <vector>

#include "host/panel.h"
#include "host/terminal/render.h"
#include "pc/services/bios_video.h"

struct screen;

namespace host {

class Terminal {
 public:
  Terminal() = default;
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Takes the terminal over: raw input without echo, the alternate screen, colours, mouse tracking.
  // False, with the reason, when stdin and stdout are not a terminal ncurses can drive, or one that
  // cannot move its cursor to a given cell (TERM=dumb).
  bool Open(std::string& error);
  // Puts the terminal back as it was found. Does nothing when not open.
  void Close();
  // Hands the terminal back for a while (a stop), and takes it again.
  void Suspend();
  void Resume();

  ColourDepth Depth() const { return Colours; }
  bool Fits() const;  // at least 80 x 25
  // The PC's screen is on the terminal as last drawn (whole or without one row); false while the
  // request to enlarge is shown, and from a resize until the next drawing.
  bool ShowsPc() const { return PcShown; }
  // The PC row left out of what is drawn, when the terminal is one row short.
  std::optional<int> DroppedRow() const { return Dropped; }
  // The terminal's entry says it reports the mouse.
  bool ReportsMouse() const { return MouseReports; }
  // The panel's rows that are shown (0 when it does not fit below the PC screen).
  int PanelRowsShown(const Panel* panel) const;
  // Takes the terminal's new size; everything is drawn again.
  void Resize();

  bool NeedsDrawing(const uint8_t* frame, const pc::CursorState& cursor, const Panel* panel) const;
  // Draws what changed since the last time, places the cursor and flushes.
  void Draw(const uint8_t* frame, const pc::CursorState& cursor, Panel* panel);
  void Bell();

 private:
  void DrawRequest();
  void DrawPanel(Panel& panel, int rows);
  void PlaceCursor(const CursorLook& look);
  void Put(int row, int column, const CellLook& look);

  screen* Screen = nullptr;
  ColourDepth Colours = ColourDepth::None;
  ScreenDiff Diff;
  std::optional<CursorLook> DrawnCursor;
  std::optional<bool> DrawnBlock;  // the shape last sent, where the terminal can show shapes
  bool RequestShown = false;
  bool PcShown = false;
  std::optional<int> Dropped;
  bool MouseReports = false;
  bool PanelStale = true;
  std::vector<std::vector<PanelCell>> PanelCells;
  std::vector<std::vector<PanelCell>> DrawnPanelCells;
  std::string ShapeCapability;  // Ss: sets the cursor style by number
  std::string ShapeReset;       // Se
};

}  // namespace host
