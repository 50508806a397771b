/*
 * Chooses which PC rows a terminal shows and how many rows the panel gets, then converts rows
 * between the two screens. LayoutOf takes the rows to leave out from BlankRows, and the resulting
 * set is what PcRowOf, TerminalRowOf and the cursor need. Both directions must use the same set,
 * or the pointer and the picture disagree.
 */
#include "host/console/terminal/screen_layout.h"

#include <bit>

namespace host {
namespace {

constexpr int StatusLineRows = 1;

// Judged by looks, not bytes: text that LookOf hides counts as blank, and the foreground of a
// space does not matter.
bool IsBlankRow(const uint8_t* cells, ColorDepth depth) {
  const CellLook first = LookOf(cells[0], cells[1], depth);
  for (int column = 0; column < pc::TextColumns; ++column) {
    const CellLook look = LookOf(cells[column * 2], cells[column * 2 + 1], depth);
    const bool blank = (look.Glyph == U' ' || look.Glyph == U'\u00A0') && !look.Underline &&
                       look.Background == first.Background && look.Reverse == first.Reverse;
    if (!blank) return false;
  }
  return true;
}

}  // namespace

int RowSet::Size() const { return std::popcount(Bits); }

int RowSet::Above(int row) const {
  if (row <= 0) return 0;
  if (row >= pc::TextRows) return Size();
  // For row 3 the mask is binary 111, which counts rows 0 to 2 and not row 3 itself.
  return std::popcount(Bits & ((uint32_t{1} << row) - 1));
}

RowSet RowSet::Lowest(int count) const {
  RowSet lowest;
  for (int row = pc::TextRows - 1; row >= 0 && lowest.Size() < count; --row) {
    if (Has(row)) lowest.Add(row);
  }
  return lowest;
}

RowSet BlankRows(const uint8_t* frame, ColorDepth depth) {
  RowSet blank;
  for (int row = 0; row < pc::TextRows; ++row) {
    if (IsBlankRow(frame + row * pc::TextColumns * 2, depth)) blank.Add(row);
  }
  return blank;
}

ScreenLayout LayoutOf(const uint8_t* frame, int columns, int rows, ColorDepth depth,
                      PanelWants panel) {
  if (columns < pc::TextColumns || rows < pc::TextRows - 1) return {};
  // The full wish comes first: with 5 rows wanted and a minimum of 1, 30 terminal rows give 5 and
  // 28 give 1.
  for (const int wanted : {panel.Rows, panel.MinimumRows}) {
    if (wanted > 0 && rows >= pc::TextRows + wanted) return {true, {}, wanted};
  }
  const RowSet blank = BlankRows(frame, depth);
  // The status line on the last row, in place of the lowest blank rows.
  const int missing = pc::TextRows + StatusLineRows - rows;
  // A 24-row terminal misses 2 rows; with both dropped, PanelTop() is 23, its last row.
  if (panel.MinimumRows == StatusLineRows && missing > 0 && blank.Size() >= missing) {
    return {true, blank.Lowest(missing), StatusLineRows};
  }
  if (rows >= pc::TextRows) return {true, {}, 0};
  if (blank.Size() == 0) return {};
  return {true, blank.Lowest(1), 0};
}

int PcRowOf(int terminalRow, RowSet dropped) {
  int pcRow = terminalRow;
  // Must go upwards, since each dropped row passed can bring the next into reach. With 5 and 6
  // dropped, terminal row 5 moves to 6, then to 7.
  for (int row = 0; row < pc::TextRows; ++row) {
    if (dropped.Has(row) && row <= pcRow) ++pcRow;
  }
  return pcRow;
}

std::optional<int> TerminalRowOf(int pcRow, RowSet dropped) {
  if (dropped.Has(pcRow)) return std::nullopt;
  // The reverse of PcRowOf: with 5 and 6 dropped, PC row 7 is on terminal row 5.
  return pcRow - dropped.Above(pcRow);
}

CursorLook CursorLookOf(const pc::CursorState& cursor, RowSet dropped) {
  CursorLook look = CursorLookOf(cursor);
  if (dropped.Has(look.Row)) look.Visible = false;
  look.Row -= dropped.Above(look.Row);
  return look;
}

}  // namespace host
