#pragma once
// The status line laid out in a width. Its parts keep their places from left to right; when they do
// not fit, the least needed give way first: each rank's parts are shortened (to the next of their
// forms), then dropped, from the last rank up, so that what loses answers or leaves the user
// without sound or MIDI, the verdict and the goal stay whole. A part may take its shorter forms at
// another rank's turn than its own (the course's, vital, leaves out its level's notes at the
// wiring's, once the wiring is short, before the wiring is dropped). What still does not fit is cut
// at a blank, never inside a word, and marked with '>'.
#include <optional>
#include <string>
#include <vector>

namespace host {

// Kept first to given up first.
enum class StatusRank { Vital, Drill, Wiring, Hint };

struct StatusPart {
  // The whole text first, then ever shorter forms of it.
  std::vector<std::string> Forms;
  StatusRank Rank = StatusRank::Wiring;
  // False for the synthesizer's switch, whose shortest form stays as the click target.
  bool Droppable = true;
  // The rank whose turn the part takes its shorter forms at, when not its own.
  std::optional<StatusRank> ShortensAt = std::nullopt;
};

struct StatusLayout {
  std::u32string Left;   // the parts shown, two blanks apart
  std::u32string Right;  // the part at the right end; empty when it gave way
  int SwitchCells = 0;   // the cells of the first part (the click target) within Left
};

// left: the parts from the left, the first of them the switch; right: the part at the line's right
// end (the keys text), a blank at least after the others; no Forms for none. width: cells.
StatusLayout LayOutStatus(const std::vector<StatusPart>& left, const StatusPart& right, int width);

}  // namespace host
