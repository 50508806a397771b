#include "host/console/terminal/terminal.h"

#include <curses.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host/console/terminal/terminal_capabilities.h"
#include "host/console/terminal/terminal_restore.h"
#include "host/console/text/text_width.h"

namespace host {
namespace {

// Any-motion tracking with SGR reports; the older modes first, for terminals that stop short.
constexpr std::string_view MouseOn = "\x1b[?1000h\x1b[?1002h\x1b[?1003h\x1b[?1006h";
constexpr std::string_view MouseOff = "\x1b[?1006l\x1b[?1003l\x1b[?1002l\x1b[?1000l";

// Straight to the terminal, after ncurses has flushed its own output.
void WriteRaw(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

bool SameCell(const PanelCell& a, const PanelCell& b) {
  return a.Glyph == b.Glyph && a.Attribute == b.Attribute;
}

}  // namespace

Terminal::~Terminal() { Close(); }

bool Terminal::Open(std::string& error) {
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    error = "needs a terminal to run in";
    return false;
  }
  if (!CanAddressCursor(error)) return false;
  UseUtf8Locale();
  termios modes{};
  tcgetattr(STDIN_FILENO, &modes);
  Screen = newterm(nullptr, stdout, stdin);
  if (!Screen) {
    const char* term = std::getenv("TERM");
    error = std::string("cannot drive the terminal type \"") + (term ? term : "") + "\"";
    return false;
  }
  set_term(Screen);
  raw();
  noecho();
  nonl();
  keypad(stdscr, FALSE);
  intrflush(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  scrollok(stdscr, FALSE);
  typeahead(-1);  // the host reads the input; ncurses must not stop drawing when some waits
  const TerminalCapabilities capabilities = ReadCapabilities();
  Colors = capabilities.Colors;
  PairsMade.reset();
  MouseReports = capabilities.MouseReports;
  ShapeCapability = capabilities.ShapeSet;
  ShapeReset = capabilities.ShapeReset;

  std::string undo(MouseOff);
  undo += ShapeReset + capabilities.Restore;
  PrepareEmergencyRestore(modes, undo);
  // Until the screen has once been suspended and resumed, ncurses flushes its output after every
  // cursor movement, so that one update reaches the terminal in dozens of writes; a suspend and
  // resume now, before anything is drawn, makes each update a single write.
  endwin();
  doupdate();
  WriteRaw(MouseOn);
  Resize();
  return true;
}

void Terminal::Close() {
  if (!Screen) return;
  WriteRaw(MouseOff);
  if (DrawnBlock) WriteRaw(ShapeReset);
  curs_set(1);
  endwin();
  delscreen(Screen);
  Screen = nullptr;
  DisarmEmergencyRestore();
}

void Terminal::Suspend() {
  if (!Screen) return;
  WriteRaw(MouseOff);
  if (DrawnBlock) WriteRaw(ShapeReset);
  endwin();
}

void Terminal::Resume() {
  if (!Screen) return;
  reset_prog_mode();
  WriteRaw(MouseOn);
  DrawnBlock.reset();
  Resize();
}

ScreenLayout Terminal::LayoutFor(const uint8_t* frame, const Panel* panel) const {
  if (!Screen) return {};
  const PanelWants wants = panel ? PanelWants{panel->Rows(), panel->MinimumRows()} : PanelWants{};
  return LayoutOf(frame, COLS, LINES, Colors, wants);
}

void Terminal::Resize() {
  if (!Screen) return;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  erase();
  clearok(curscr, TRUE);
  Diff.Invalidate();
  DrawnCursor.reset();
  RequestShown = false;
  PcShown = false;
  PanelStale = true;
}

bool Terminal::NeedsDrawing(const uint8_t* frame, const pc::CursorState& cursor,
                            const Panel* panel) const {
  if (!Screen) return false;
  if (BellPending) return true;
  const ScreenLayout layout = LayoutFor(frame, panel);
  if (!layout.Shown) return !RequestShown;
  if (RequestShown || !PcShown || layout != Drawn || Diff.Differs(frame) ||
      DrawnCursor != CursorLookOf(cursor, layout.Dropped)) {
    return true;
  }
  return layout.PanelRows > 0 && (PanelStale || panel->Changed());
}

void Terminal::Draw(const uint8_t* frame, const pc::CursorState& cursor, Panel* panel) {
  if (!Screen) return;
  const ScreenLayout layout = LayoutFor(frame, panel);
  if (!layout.Shown) {
    if (!RequestShown) DrawRequest();
    WriteExtras();
    return;
  }
  if (RequestShown || layout != Drawn) {
    // The rows move: everything is put again where it now goes. ncurses sends the terminal only the
    // cells that differ from what it shows, so rows that stay where they were are not redrawn.
    erase();
    Diff.Invalidate();
    DrawnCursor.reset();
    PanelStale = true;
    RequestShown = false;
  }
  Drawn = layout;
  for (const CellDraw& draw : Diff.Changes(frame, Colors)) {
    if (const auto row = TerminalRowOf(draw.Row, Drawn.Dropped)) Put(*row, draw.Column, draw.Look);
  }
  const CursorLook look = CursorLookOf(cursor, Drawn.Dropped);
  const bool panelStale = Drawn.PanelRows > 0 && PanelStale;
  if (panelStale) DrawPanel(*panel, Drawn.PanelTop(), Drawn.PanelRows);
  PlaceCursor(look);
  PcShown = true;
  // Whether the panel changed by itself is asked once the PC's cells are out: gathering its state
  // takes longer than the write. In the rare wait where both changed, that is a second write.
  if (Drawn.PanelRows > 0 && !panelStale && panel->Changed()) {
    DrawPanel(*panel, Drawn.PanelTop(), Drawn.PanelRows);
    PlaceCursor(look);
  }
}

void Terminal::DrawRequest() {
  erase();
  curs_set(0);
  const std::string text = "Please enlarge the terminal to 80 \u00D7 24 or more (it is " +
                           std::to_string(COLS) + " \u00D7 " + std::to_string(LINES) +
                           "). Ctrl-C ends Tonaril.";
  // Word by word, wrapped to the width there is.
  int row = 0;
  int column = 0;
  size_t at = 0;
  while (at < text.size() && row < LINES) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    const int width = static_cast<int>(TextWidth(word));
    if (column > 0 && column + 1 + width > COLS) {
      ++row;
      column = 0;
    }
    if (row >= LINES) break;
    if (column > 0) ++column;
    mvaddstr(row, column, word.c_str());
    column += width;
    at = end + 1;
  }
  wnoutrefresh(stdscr);
  doupdate();
  RequestShown = true;
  PcShown = false;
  Drawn = {};
  DrawnCursor.reset();
}

void Terminal::DrawPanel(Panel& panel, int top, int rows) {
  const int width = COLS;
  PanelCells.assign(rows, std::vector<PanelCell>(width));
  panel.Draw(PanelCells, width);
  const bool all =
      PanelStale || DrawnPanelCells.size() != PanelCells.size() ||
      (!DrawnPanelCells.empty() && DrawnPanelCells[0].size() != static_cast<size_t>(width));
  for (int r = 0; r < rows && r < static_cast<int>(PanelCells.size()); ++r) {
    for (int c = 0; c < width && c < static_cast<int>(PanelCells[r].size()); ++c) {
      const PanelCell& cell = PanelCells[r][c];
      if (!all && SameCell(cell, DrawnPanelCells[r][c])) continue;
      CellLook look = LookOf('x', cell.Attribute, Colors);
      if (look.Glyph != U' ') look.Glyph = cell.Glyph;  // blank when the attribute hides it
      Put(top + r, c, look);
    }
  }
  DrawnPanelCells = PanelCells;
  PanelStale = false;
}

// The screen's cells in one write, and what goes outside ncurses' update (showing the cursor, its
// shape, the bell) after it: whoever watches the terminal sees the text as early as can be. A
// cursor that goes away goes before the update, so that it is not seen moving.
void Terminal::PlaceCursor(const CursorLook& look) {
  const bool visibilityChanges = !DrawnCursor || DrawnCursor->Visible != look.Visible;
  if (visibilityChanges && !look.Visible) curs_set(0);
  move(look.Row, look.Column);
  wnoutrefresh(stdscr);
  doupdate();
  if (visibilityChanges && look.Visible) curs_set(1);
  if (look.Visible && !ShapeCapability.empty() && DrawnBlock != look.Block) {
    // Blinking block or blinking underline, as the PC's cursor blinks.
    Extras += tiparm(ShapeCapability.c_str(), look.Block ? 1 : 3);
    DrawnBlock = look.Block;
  }
  DrawnCursor = look;
  WriteExtras();
}

void Terminal::WriteExtras() {
  if (BellPending) Extras += '\a';
  BellPending = false;
  if (!Extras.empty()) WriteRaw(Extras);
  Extras.clear();
}

void Terminal::Put(int row, int column, const CellLook& look) {
  attr_t attributes = A_NORMAL;
  if (look.Bold) attributes |= A_BOLD;
  if (look.Dim) attributes |= A_DIM;
  if (look.Blink) attributes |= A_BLINK;
  if (look.Underline) attributes |= A_UNDERLINE;
  if (look.Reverse) attributes |= A_REVERSE;
  const wchar_t text[2] = {static_cast<wchar_t>(look.Glyph), L'\0'};
  const int pair = ColorPairOf(look, Colors);
  if (pair > 0 && !PairsMade[static_cast<size_t>(pair)]) MakePair(pair);
  cchar_t cell;
  setcchar(&cell, text, attributes, static_cast<short>(pair), nullptr);
  mvwadd_wch(stdscr, row, column, &cell);
}

// A pair is made when first drawn with, not all at the start: the first screen uses a few of them.
// Pair 0, black on black, is the terminal's own colours.
void Terminal::MakePair(int pair) {
  const int foregrounds = Colors == ColorDepth::Sixteen ? 16 : 8;
  init_pair(static_cast<short>(pair), static_cast<short>(pair % foregrounds),
            static_cast<short>(pair / foregrounds));
  PairsMade.set(static_cast<size_t>(pair));
}

void Terminal::Bell() {
  if (Screen) BellPending = true;
}

}  // namespace host
