// The simulated learner (learner_model.h) through the plain draw, --focus and --course with the
// same seeds (learner_ways.h): for each way, the answers it needs until the learner names 3, 5 and
// 7 pitch classes of what it practises at 90 % or better (the model's true chance), the median over
// the seeds and their range, and how many seeds got there within the cap.
// Usage: tonaril_learner_bench [--seeds N] [--cap ANSWERS] [--rate R] [--comparison-rate R]
//                              [--semitone C] [--whole-tone C]
// (default 101 seeds, 30000 answers, the model's parameters as learner_model.h gives them)
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "learner/learner_ways.h"

namespace {

struct Way {
  bench::Way Kind;
  const char* Name;
};

// "1240 (870-2010)"; the seeds that did not get there sort after every count.
std::string Cell(std::vector<int> answers, int cap) {
  for (int& count : answers)
    if (count == 0) count = cap + 1;
  std::sort(answers.begin(), answers.end());
  const int median = answers[answers.size() / 2];
  const auto within =
      std::count_if(answers.begin(), answers.end(), [&](int n) { return n <= cap; });
  if (median > cap) return "not within " + std::to_string(cap);
  std::string text = std::to_string(median) + " (" + std::to_string(answers.front()) + "-";
  text += answers.back() > cap ? ">" + std::to_string(cap) : std::to_string(answers.back());
  text += ")";
  if (within < static_cast<long>(answers.size()))
    text += " " + std::to_string(within) + "/" + std::to_string(answers.size());
  return text;
}

int Median(std::vector<int> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// For each level the course reached: the answers before it, and at the pass of the level before
// it, how many of its pitch classes the learner truly named at the chance and their mean true
// chance; medians over the seeds that reached the level.
void PrintLevels(const std::vector<bench::WayRun>& runs, double chance) {
  if (runs.empty()) return;
  std::printf(
      "\n--course, level by level (medians over the seeds that reached the level; the "
      "true chance\n  of the pitch classes of the level passed, at its pass):\n");
  std::printf("%-7s %-9s %-15s %-22s %s\n", "level", "reached", "after answers",
              ("named at " + std::to_string(std::lround(100 * chance)) + " %").c_str(),
              "mean chance");
  for (int level = 2; level <= 10; ++level) {
    std::vector<int> at, named, percent;
    for (const bench::WayRun& run : runs) {
      if (run.LevelAt[level] < 0) continue;
      at.push_back(run.LevelAt[level]);
      named.push_back(run.NamedAtPass[level]);
      percent.push_back(static_cast<int>(std::lround(100 * run.ChanceAtPass[level])));
    }
    const std::string reached = std::to_string(at.size()) + "/" + std::to_string(runs.size());
    if (at.empty()) {
      std::printf("%-7d %-9s\n", level, reached.c_str());
      continue;
    }
    const std::string of = std::to_string(Median(named)) + " of " + std::to_string(level + 1);
    std::printf("%-7d %-9s %-15d %-22s %d %%\n", level, reached.c_str(), Median(at), of.c_str(),
                Median(percent));
  }
}

}  // namespace

int main(int argc, char** argv) {
  int seeds = 101;
  bench::WaySetup setup;
  bench::LearnerParameters& model = setup.Learner;
  for (int i = 1; i < argc; i += 2) {
    const std::string name = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    const auto share = [&] { return std::clamp(std::atof(value), 0.0, 1.0); };
    if (value && name == "--seeds") {
      seeds = std::max(1, std::atoi(value));
    } else if (value && name == "--cap") {
      setup.Cap = std::max(1, std::atoi(value));
    } else if (value && name == "--rate") {
      model.LearnRate = share();
    } else if (value && name == "--comparison-rate") {
      model.ComparisonRate = share();
    } else if (value && name == "--semitone") {
      model.SemitoneConfusion = share();
    } else if (value && name == "--whole-tone") {
      model.WholeToneConfusion = share();
    } else {
      std::fprintf(stderr,
                   "usage: %s [--seeds N] [--cap ANSWERS] [--rate R] [--comparison-rate R] "
                   "[--semitone C] [--whole-tone C]\n",
                   argv[0]);
      return 2;
    }
  }
  const int cap = setup.Cap;
  std::vector<bench::WayRun> courseRuns;
  const bench::LearnerParameters& p = model;
  std::printf(
      "Simulated learner: skill rises by %.4g (right) or %.4g (wrong, the comparison) of "
      "what is left, times its clarity;\n  an unlearnt neighbour takes %.2f (a semitone) "
      "or %.2f (two) of the clarity; times %d ms knowing nothing\n  to %d ms knowing, "
      "spread %.2f; no forgetting, no replays.\n",
      p.LearnRate, p.ComparisonRate, p.SemitoneConfusion, p.WholeToneConfusion, p.SlowMs, p.FastMs,
      p.TimeSpread);
  std::printf(
      "Answers until N pitch classes of the practised set are named at %.0f %% (the "
      "model's true chance):\n  median (range) over %d seeds, each at most %d answers; "
      "k/%d: the seeds that got there.\n\n",
      100 * setup.Chance, seeds, cap, seeds);
  const Way ways[] = {{bench::Way::Plain, "plain draw, C D E F G A B"},
                      {bench::Way::Focus, "--focus, C D E F G A B"},
                      {bench::Way::Course, "--course"}};
  std::printf("%-27s", "way");
  for (const int goal : setup.Goals)
    std::printf(" %-22s", (std::to_string(goal) + " named").c_str());
  std::printf(" level at the end\n");
  for (const Way& way : ways) {
    std::vector<std::vector<int>> answers(setup.Goals.size());
    std::vector<int> levels;
    std::vector<bench::WayRun> runs;
    for (int seed = 1; seed <= seeds; ++seed) {
      setup.Seed = static_cast<uint32_t>(seed);
      const bench::WayRun run = bench::RunWay(way.Kind, setup);
      for (size_t goal = 0; goal < setup.Goals.size(); ++goal)
        answers[goal].push_back(run.AnswersTo[goal]);
      levels.push_back(run.CourseLevel);
      runs.push_back(run);
    }
    std::printf("%-27s", way.Name);
    for (const std::vector<int>& counts : answers) std::printf(" %-22s", Cell(counts, cap).c_str());
    if (way.Kind == bench::Way::Course) {
      const auto [low, high] = std::minmax_element(levels.begin(), levels.end());
      std::printf(" %d (%d-%d)", Median(levels), *low, *high);
    } else {
      std::printf(" -");
    }
    std::printf("\n");
    if (way.Kind == bench::Way::Course) courseRuns = runs;
  }
  PrintLevels(courseRuns, setup.Chance);
  return 0;
}
