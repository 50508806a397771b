#pragma once
// Rows the terminal has to spare below the PC's 80 x 25 screen can hold a panel of the host's own
// (the status line, and the on-screen piano below it); a terminal of 24 or 25 rows gives a panel
// whose first row stands alone that row in place of blank rows of the screen. The terminal draws
// the panel's cells there and hands it the mouse events that land on it; the PC's mouse never sees
// them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct PanelCell {
  char32_t Glyph = U' ';
  uint8_t Attribute = 0x07;  // PC colours: background * 16 + foreground
};

enum class PanelMouse : uint8_t { Press, Release, Drag };

class Panel {
 public:
  virtual ~Panel() = default;
  // How many rows the panel wants (0: none); it gets them only when the terminal has them. With
  // fewer rows to spare it gets its first MinimumRows() rows, when there are that many.
  virtual int Rows() const = 0;
  virtual int MinimumRows() const { return Rows(); }
  // Where the terminal puts the panel: the rows it shows (0 when none), and whether the terminal
  // reports the mouse, so that clicks on the panel can reach it.
  virtual void Place(int /*rows*/, bool /*mouseReports*/) {}
  // Fills Rows() x width cells (only the rows shown are drawn). Called whenever Changed() is true
  // or the terminal was resized.
  virtual void Draw(std::vector<std::vector<PanelCell>>& cells, int width) = 0;
  virtual bool Changed() const = 0;
  // When, on the host's clock, what the panel last drew changes by itself (a notice that goes), so
  // that the terminal draws it again then rather than at the next wake; none when nothing is due.
  // A time already past (the panel not drawn since) is no deadline.
  virtual std::optional<uint64_t> Deadline() const { return std::nullopt; }
  // A mouse event at a cell of the panel (0-based column and row within the panel).
  virtual void Mouse(PanelMouse event, int column, int row) = 0;
};

}  // namespace host
