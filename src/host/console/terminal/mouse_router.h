#pragma once
// Mouse reports to where they land: the PC's mouse driver, or the host's panel below the PC screen.
//
// The PC's mouse gets the buttons as its bits (1 left, 2 right, 4 middle) and vertical motion in
// rows into its motion counter (positive downwards), measured between the reports it sees. Reports
// on the panel's rows go to the panel alone; a press there keeps the following drags and the
// release for the panel (held to its rows), and a press on the PC screen keeps them for the PC,
// wherever the pointer goes meanwhile.
//
// The driver holds only the buttons' state, which the program polls; a click whose press and
// release come in one read (a slow link, a pasted report) would come and go unseen. So a release on
// the PC screen takes effect no sooner than ShortestPressMicros after its press, and the reports
// behind it wait their turn.
//
// A terminal short of rows shows the PC screen without some of its blank rows: each terminal row is
// the PC row it shows, past the rows left out. A notch of the wheel on the PC screen is the motion
// that moves a menu's highlight by one item: the program counts readings of the motion counter that
// found motion, so the notch becomes WheelReadings rows of motion, one at a time: a row at an
// Expire (the host calls it once per wait) when the program has read the row before, so that waits
// the program makes without reading the counter (a delay woken early) do not merge them.
#include <cstdint>
#include <deque>
#include <optional>

#include "host/console/terminal/key_decoder.h"
#include "host/console/panel/panel.h"
#include "host/console/terminal/screen_layout.h"
#include "pc/devices/mouse_driver.h"

namespace host {

class MouseRouter {
 public:
  static constexpr uint64_t ShortestPressMicros = 50'000;
  static constexpr int WheelReadings = 4;

  explicit MouseRouter(pc::MouseDriver& driver) : Driver(driver) {}

  // Where the panel is shown: its first terminal row and its row count (0: not shown).
  void SetPanel(Panel* panel, int topRow, int rows);
  // The PC rows the terminal leaves out (none: every row is shown).
  void SetDroppedRows(RowSet pcRows) { DroppedRows = pcRows; }
  void Report(const MouseReport& report, uint64_t nowMicros);
  // Hands on the reports held back whose time has come, and one row of a wheel notch's motion.
  void Expire(uint64_t nowMicros);
  // When the next held report or wheel motion is due (none when nothing is held).
  std::optional<uint64_t> Deadline() const;
  // Forgets the pointer and what is held, and lets go of every button (the terminal lost track of
  // the mouse).
  void Release();

 private:
  // False when the report must wait (a release too soon after its press).
  bool Route(const MouseReport& report, uint64_t nowMicros);
  void ExpireHeld(uint64_t nowMicros);
  bool OnPanel(int row) const;
  void ToPanel(const MouseReport& report);
  bool ToPc(const MouseReport& report, uint64_t nowMicros);

  pc::MouseDriver& Driver;
  Panel* HostPanel = nullptr;
  int PanelTop = 0;
  int PanelRows = 0;
  uint16_t PcButtons = 0;
  uint16_t PanelButtons = 0;
  std::optional<int> LastPcRow;
  RowSet DroppedRows;
  int WheelMotion = 0;  // rows still to hand on, positive downwards
  uint64_t PcPressedAt = 0;
  std::deque<MouseReport> Held;
};

}  // namespace host
