/*
 * Works out how a simulated learner answers a question and how its skill then grows. Clarity feeds
 * Knowing, on which the chance, the response time and the drawn answer rest, so a change in one
 * skill also shifts the results of its neighbours within two semitones. Answer draws from the
 * state before the question and calls Practise last.
 */
#include "learner/learner_model.h"

#include <algorithm>
#include <cmath>

namespace bench {
namespace {

// The distance of two pitch classes around the circle of semitones: 0 to 6.
int Around(int a, int b) {
  // Adding 12 keeps the remainder from staying negative: for 0 and 11, -11 becomes 1.
  const int d = ((a - b) % 12 + 12) % 12;
  return std::min(d, 12 - d);
}

}  // namespace

double Learner::Clarity(int pitchClass, const std::vector<int>& practised) const {
  double clarity = 1;
  for (const int other : practised) {
    const int distance = Around(pitchClass, other);
    if (distance == 0 || distance > 2) continue;
    const double confusion = distance == 1 ? Given.SemitoneConfusion : Given.WholeToneConfusion;
    clarity *= 1 - confusion * (1 - Skill(other));
  }
  return clarity;
}

double Learner::Knowing(int pitchClass, const std::vector<int>& practised) const {
  return Skill(pitchClass) * Clarity(pitchClass, practised);
}

double Learner::Chance(int pitchClass, const std::vector<int>& practised) const {
  const double knowing = Knowing(pitchClass, practised);
  // An empty set counts as one guess, which avoids dividing by zero.
  const double guesses = static_cast<double>(std::max<size_t>(practised.size(), 1));
  return knowing + (1 - knowing) / guesses;
}

double Learner::MedianResponseMs(int pitchClass, const std::vector<int>& practised) const {
  return Given.FastMs + (Given.SlowMs - Given.FastMs) * (1 - Knowing(pitchClass, practised));
}

int Learner::NamedAtLeast(double chance, const std::vector<int>& practised) const {
  return static_cast<int>(std::count_if(practised.begin(), practised.end(), [&](int pitchClass) {
    return Chance(pitchClass, practised) >= chance;
  }));
}

LearnerAnswer Learner::Answer(int pitchClass, const std::vector<int>& practised,
                              std::mt19937& random) {
  LearnerAnswer answer;
  const double knowing = Knowing(pitchClass, practised);
  // The empty test comes first, as size() - 1 below would wrap around. A guess may still hit the
  // right pitch class.
  if (practised.empty() || std::uniform_real_distribution<double>(0, 1)(random) < knowing) {
    answer.Named = Index(pitchClass);
  } else {
    const auto pick = std::uniform_int_distribution<size_t>(0, practised.size() - 1)(random);
    answer.Named = Index(practised[pick]);
  }
  answer.Right = answer.Named == Index(pitchClass);
  const double spread = std::lognormal_distribution<double>(0, Given.TimeSpread)(random);
  answer.ResponseMs =
      static_cast<int>(std::lround(MedianResponseMs(pitchClass, practised) * spread));
  Practise(pitchClass, answer.Right, practised);
  return answer;
}

void Learner::Practise(int pitchClass, bool right, const std::vector<int>& practised) {
  double& skill = Skills[Index(pitchClass)];
  const double rate = right ? Given.LearnRate : Given.ComparisonRate;
  // From skill 0, a right answer at rate 0.002 and clarity 0.75 adds 0.0015; the step shrinks as
  // the skill nears 1.
  skill += rate * Clarity(pitchClass, practised) * (1 - skill);
}

}  // namespace bench
