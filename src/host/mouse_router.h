#pragma once
// Mouse reports to where they land: the PC's mouse driver, or the host's panel below the PC screen.
//
// The PC's mouse gets the buttons as its bits (1 left, 2 right, 4 middle) and vertical motion in
// rows into its motion counter (positive downwards), measured between the reports it sees. Reports
// on the panel's rows go to the panel alone; a press there keeps the following drags and the release
// for the panel (held to its rows), and a press on the PC screen keeps them for the PC, wherever the
// pointer goes meanwhile.
#include <cstdint>
#include <optional>

#include "host/key_decoder.h"
#include "host/panel.h"
#include "pc/mouse_driver.h"

namespace host {

class MouseRouter {
 public:
  explicit MouseRouter(pc::MouseDriver& driver) : Driver(driver) {}

  // Where the panel is shown: its first terminal row and its row count (0: not shown).
  void SetPanel(Panel* panel, int topRow, int rows);
  void Report(const MouseReport& report);
  // Forgets the pointer and lets go of every button (the terminal lost track of the mouse).
  void Release();

 private:
  bool OnPanel(int row) const;
  void ToPanel(const MouseReport& report);
  void ToPc(const MouseReport& report);

  pc::MouseDriver& Driver;
  Panel* HostPanel = nullptr;
  int PanelTop = 0;
  int PanelRows = 0;
  uint16_t PcButtons = 0;
  uint16_t PanelButtons = 0;
  std::optional<int> LastPcRow;
};

}  // namespace host
