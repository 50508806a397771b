#pragma once
// Rows the terminal has to spare below the PC's 80 x 25 screen can hold a panel of the host's own
// (the on-screen piano and its status line). The terminal draws the panel's cells there and hands it
// the mouse events that land on it; the PC's mouse never sees them.
#include <cstdint>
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
  // How many rows the panel wants (0: none); it gets them only when the terminal has them.
  virtual int Rows() const = 0;
  // Fills rows x width cells. Called whenever Changed() is true or the terminal was resized.
  virtual void Draw(std::vector<std::vector<PanelCell>>& cells, int width) = 0;
  virtual bool Changed() const = 0;
  // A mouse event at a cell of the panel (0-based column and row within the panel).
  virtual void Mouse(PanelMouse event, int column, int row) = 0;
};

}  // namespace host
