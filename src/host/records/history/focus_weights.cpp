/*
 * Turns recent answers into shares of the draws: Add keeps a bounded window of misses per pitch
 * class, MissRate weighs it by age, and FocusShares scales the rates to sum to 1.
 */
#include "host/records/history/focus_weights.h"

#include <cmath>

namespace host {

void FocusTally::Add(int pitchClass, bool correct) {
  std::deque<bool>& recent = Recent[Index(pitchClass)];
  recent.push_back(!correct);
  if (recent.size() > FocusWindow) recent.pop_front();
}

double FocusTally::MissRate(int pitchClass) const {
  const std::deque<bool>& recent = Recent[Index(pitchClass)];
  const double keep = std::exp2(-1.0 / HalfLifeAnswers);  // one answer's step in age
  double weight = 1, missed = 0, total = 0;
  for (auto miss = recent.rbegin(); miss != recent.rend(); ++miss, weight *= keep) {
    total += weight;
    if (*miss) missed += weight;
  }
  // One miss alone gives (1 + 0.5) / (1 + 1) = 0.75, one right answer 0.25.
  return (missed + StartWeight / 2) / (total + StartWeight);
}

std::vector<double> FocusShares(const FocusTally& tally, const std::vector<int>& pitchClasses) {
  std::vector<double> shares;
  if (pitchClasses.empty()) return shares;
  const double count = static_cast<double>(pitchClasses.size());
  double sum = 0;
  for (const int pitchClass : pitchClasses) {
    shares.push_back(tally.MissRate(pitchClass));
    sum += shares.back();
  }
  // Rates of 0.75 and 0.25 in a set of two become 0.6875 and 0.3125.
  for (double& share : shares)
    share = FloorShare / count + (1 - FloorShare) * (sum > 0 ? share / sum : 1 / count);
  return shares;
}

}  // namespace host
