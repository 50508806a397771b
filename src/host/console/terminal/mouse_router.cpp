/*
 * Sends each mouse report to the host's panel or to the PC's mouse driver, and queues what must
 * wait. Report and Expire both retry the queue from its front before anything else. Route picks
 * the side by who holds a button, then by the row, and ToPanel or ToPc delivers. Deadline tells
 * the caller when Expire next has work to do.
 */
#include "host/console/terminal/mouse_router.h"

#include <algorithm>

namespace host {
namespace {

// Terminal buttons 0 left, 1 middle, 2 right as the driver's bits.
uint16_t BitOf(uint8_t button) {
  // Middle and right swap places: button 1 gives 4, button 2 gives 2. Index 3 gives no bit.
  constexpr uint16_t bits[] = {1, 4, 2, 0};
  return bits[button & 3];
}

}  // namespace

void MouseRouter::SetPanel(Panel* panel, int topRow, int rows) {
  const bool moved = panel != HostPanel || topRow != PanelTop || rows != PanelRows;
  // The old panel is told before HostPanel changes, so that a drag begun on it ends there.
  if (moved && PanelButtons != 0 && HostPanel) HostPanel->Mouse(PanelMouse::Release, 0, 0);
  if (moved) PanelButtons = 0;
  HostPanel = panel;
  PanelTop = topRow;
  PanelRows = panel ? rows : 0;
}

bool MouseRouter::OnPanel(int row) const {
  return PanelRows > 0 && row >= PanelTop && row < PanelTop + PanelRows;
}

void MouseRouter::Report(const MouseReport& report, uint64_t nowMicros) {
  ExpireHeld(nowMicros);
  // While one report is held, later ones queue behind it, so a press cannot overtake the release
  // before it.
  if (!Held.empty() || !Route(report, nowMicros)) Held.push_back(report);
}

void MouseRouter::Expire(uint64_t nowMicros) {
  ExpireHeld(nowMicros);
  if (WheelMotion != 0 && Driver.PendingMotion() == 0) {
    const int step = WheelMotion > 0 ? 1 : -1;
    Driver.AddMotion(step);
    WheelMotion -= step;
  }
}

void MouseRouter::ExpireHeld(uint64_t nowMicros) {
  while (!Held.empty() && Route(Held.front(), nowMicros)) Held.pop_front();
}

std::optional<uint64_t> MouseRouter::Deadline() const {
  // The next wait hands on the next row, once the program has read the one before.
  if (WheelMotion != 0 && Driver.PendingMotion() == 0) return 0;
  if (Held.empty()) return std::nullopt;
  // The front of the queue is a release that ToPc refused, so the time of the last press decides.
  return PcPressedAt + ShortestPressMicros;
}

bool MouseRouter::Route(const MouseReport& report, uint64_t nowMicros) {
  const bool wheel = report.Type == MouseReport::Action::WheelUp ||
                     report.Type == MouseReport::Action::WheelDown;
  // A held button counts before the row: with PcButtons set, even a report on the panel's rows
  // goes on to the PC.
  if (PanelButtons != 0 || (PcButtons == 0 && OnPanel(report.Row))) {
    if (!wheel) ToPanel(report);
    return true;
  }
  if (wheel) {
    // A notch the other way first undoes what is left of the one before.
    const int direction = report.Type == MouseReport::Action::WheelDown ? 1 : -1;
    // With 3 rows left downwards, a notch up leaves -4, not -1; two quick notches down add up to
    // 8.
    if (WheelMotion * direction < 0) WheelMotion = 0;
    WheelMotion += direction * WheelReadings;
    return true;
  }
  MouseReport onPc = report;
  onPc.Row = PcRowOf(report.Row, DroppedRows);
  return ToPc(onPc, nowMicros);
}

void MouseRouter::ToPanel(const MouseReport& report) {
  if (!HostPanel || PanelRows == 0) return;
  // With the panel on rows 25 to 27, a drag at row 10 gives row 0 and one at row 40 gives row 2.
  const int row = std::clamp(report.Row - PanelTop, 0, PanelRows - 1);
  const int column = std::max(report.Column, 0);
  switch (report.Type) {
    case MouseReport::Action::Press:
      PanelButtons |= BitOf(report.Button);
      HostPanel->Mouse(PanelMouse::Press, column, row);
      break;
    case MouseReport::Action::Release:
      if (PanelButtons == 0) return;
      PanelButtons =
          report.Button == MouseReport::NoButton ? 0 : PanelButtons & ~BitOf(report.Button);
      HostPanel->Mouse(PanelMouse::Release, column, row);
      break;
    case MouseReport::Action::Motion:
      if (PanelButtons != 0) HostPanel->Mouse(PanelMouse::Drag, column, row);
      break;
    case MouseReport::Action::WheelUp:
    case MouseReport::Action::WheelDown: break;
  }
}

bool MouseRouter::ToPc(const MouseReport& report, uint64_t nowMicros) {
  // Refused before LastPcRow or the driver changes, so the retry measures the same motion. After a
  // press at 1,000,000 a release at 1,020,000 waits until 1,050,000.
  if (report.Type == MouseReport::Action::Release && PcButtons != 0 &&
      nowMicros < PcPressedAt + ShortestPressMicros) {
    return false;
  }
  // The first report after Release has no row to measure from, so it adds no motion.
  if (LastPcRow && report.Row != *LastPcRow) Driver.AddMotion(report.Row - *LastPcRow);
  LastPcRow = report.Row;
  switch (report.Type) {
    case MouseReport::Action::Press:
      PcButtons |= BitOf(report.Button);
      PcPressedAt = nowMicros;
      break;
    case MouseReport::Action::Release:
      PcButtons = report.Button == MouseReport::NoButton ? 0 : PcButtons & ~BitOf(report.Button);
      break;
    case MouseReport::Action::Motion:
    case MouseReport::Action::WheelUp:
    case MouseReport::Action::WheelDown: return true;
  }
  Driver.SetButtons(PcButtons);
  return true;
}

void MouseRouter::Release() {
  if (PanelButtons != 0 && HostPanel) HostPanel->Mouse(PanelMouse::Release, 0, 0);
  PanelButtons = 0;
  if (PcButtons != 0) Driver.SetButtons(0);
  PcButtons = 0;
  LastPcRow.reset();
  WheelMotion = 0;
  Held.clear();
}

}  // namespace host
