#pragma once
// The real terminal, through ncursesw for output only: the PC's 80 x 25 screen at the top left, the
// host's panel below it when the terminal has the rows, or a request to enlarge a terminal that is
// too small. A terminal of 24 or 25 rows shows the screen without some of its blank rows, as
// ScreenLayout decides for each frame. Input is read raw by the host (ncurses' keypad stays off);
// this class only puts the terminal into raw mode, switches mouse tracking on (any motion, SGR
// reports) and back off.
// NO_COLOR (set and not empty) gets the screen of a terminal without colours.
#include <bitset>
#include <optional>
#include <string>
#include <vector>

#include "host/console/panel/panel.h"
#include "host/console/terminal/render.h"
#include "host/console/terminal/screen_layout.h"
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

  ColorDepth Depth() const { return Colors; }
  // The PC's screen is on the terminal as last drawn (whole or without some rows); false while the
  // request to enlarge is shown, and from a resize until the next drawing.
  bool ShowsPc() const { return PcShown; }
  // Where the frame and the panel go at the terminal's size, were the frame drawn now.
  ScreenLayout LayoutFor(const uint8_t* frame, const Panel* panel) const;
  // The terminal's entry says it reports the mouse.
  bool ReportsMouse() const { return MouseReports; }
  // Takes the terminal's new size; everything is drawn again.
  void Resize();

  bool NeedsDrawing(const uint8_t* frame, const pc::CursorState& cursor, const Panel* panel) const;
  // Draws what changed since the last time, places the cursor and flushes.
  void Draw(const uint8_t* frame, const pc::CursorState& cursor, Panel* panel);
  // Rings the bell with the next Draw.
  void Bell();

 private:
  void DrawRequest();
  void DrawPanel(Panel& panel, int top, int rows);
  void PlaceCursor(const CursorLook& look);
  void WriteExtras();
  void Put(int row, int column, const CellLook& look);
  void MakePair(int pair);

  screen* Screen = nullptr;
  ColorDepth Colors = ColorDepth::None;
  std::bitset<8 * 16> PairsMade;  // the colour pairs defined so far, by number
  ScreenDiff Diff;
  std::optional<CursorLook> DrawnCursor;
  std::optional<bool> DrawnBlock;  // the shape last sent, where the terminal can show shapes
  bool RequestShown = false;
  bool PcShown = false;
  ScreenLayout Drawn;  // where the PC rows and the panel went when last drawn
  bool MouseReports = false;
  bool BellPending = false;
  std::string Extras;  // what goes to the terminal after ncurses' update
  bool PanelStale = true;
  std::vector<std::vector<PanelCell>> PanelCells;
  std::vector<std::vector<PanelCell>> DrawnPanelCells;
  std::string ShapeCapability;  // Ss: sets the cursor style by number
  std::string ShapeReset;       // Se
};

}  // namespace host
