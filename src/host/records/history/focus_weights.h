#pragma once
// How often --focus asks each pitch class of the practice set. Each pitch class keeps its last
// FocusWindow answers. Its miss rate weighs each of them by its age among them (the newest counts
// 1, one HalfLifeAnswers answers older half as much), with one imagined answer, half right, as a
// start, so that a note without answers counts as half missed and one answer never decides alone.
// Of every draw, FloorShare is spread evenly over the set, so that no note disappears; the rest
// goes to the notes in proportion to their miss rates (evenly when every rate is 0).
#include <array>
#include <cstdint>
#include <deque>
#include <vector>

namespace host {

constexpr int FocusWindow = 50;
constexpr double HalfLifeAnswers = 10;
constexpr double FloorShare = 0.25;
constexpr double StartWeight = 1;  // the imagined answer's weight, as much as the newest answer

class FocusTally {
 public:
  // An answer to a question on this pitch class (0..11; a note number is taken modulo 12).
  void Add(int pitchClass, bool correct);
  // 0 (every answer right) .. 1 (every one missed), and 0.5 with no answers.
  double MissRate(int pitchClass) const;
  int Answers(int pitchClass) const { return static_cast<int>(Recent[Index(pitchClass)].size()); }

 private:
  static int Index(int pitchClass) { return (pitchClass % 12 + 12) % 12; }
  std::array<std::deque<bool>, 12> Recent;  // true for a miss, oldest first
};

// Each pitch class's share of the draws, in the order given (they sum to 1; none below
// FloorShare / size). Empty for an empty set.
std::vector<double> FocusShares(const FocusTally& tally, const std::vector<int>& pitchClasses);

}  // namespace host
