/*
 * Turns the tallies into the report's closing lines: the last sessions with their trend, then a
 * practice suggestion. SessionLines cuts the sessions to the newest few and gives just those to
 * PercentTrend, so the slope and the rows shown cover the same sessions. Advice works apart from
 * them, on the confusion counts, and names a practice set that holds both notes.
 */
#include "host/records/history/stats_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host/records/history/session_summary.h"
#include "host/records/history/stats_csv.h"

namespace host {
namespace {

constexpr double SteadyPoints = 1;  // a slope this small either way is steady

std::string Format(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// The smallest practice set holding both pitch classes (the drill's sets grow in one order).
int SetHolding(int a, int b) { return std::max({2, SetPosition(a) + 1, SetPosition(b) + 1}); }

}  // namespace

// Weighted by each session's answers, so that a session of one answer moves the line as little as
// one answer would.
double PercentTrend(const std::vector<SessionTally>& sessions) {
  if (sessions.size() < 2) return 0;
  // x is the session's place in the list, not its date, so a long pause does not flatten the
  // slope. With 5 of 10 right and then 27 of 30, the means are x 0.75 and y 80; covariance 300
  // over variance 7.5 gives 40 points a session.
  double weights = 0, meanX = 0, meanY = 0;
  for (size_t i = 0; i < sessions.size(); ++i) {
    const double weight = sessions[i].Answers;
    weights += weight;
    meanX += weight * static_cast<double>(i);
    meanY += 100.0 * sessions[i].Right;  // the weight times the session's percentage
  }
  if (weights <= 0) return 0;
  meanX /= weights;
  meanY /= weights;
  double covariance = 0, variance = 0;
  for (size_t i = 0; i < sessions.size(); ++i) {
    const double weight = sessions[i].Answers;
    // A session without answers has no percentage; this keeps the division below from being by
    // zero.
    if (weight <= 0) continue;
    const double x = static_cast<double>(i) - meanX;
    covariance += weight * x * (100.0 * sessions[i].Right / weight - meanY);
    variance += weight * x * x;
  }
  // The variance is 0 when one session holds all the answers, and one point has no slope.
  return variance > 0 ? covariance / variance : 0;
}

std::string SessionLines(const HistoryStats& stats) {
  const size_t count = std::min<size_t>(stats.PerSession.size(), SessionsShown);
  const std::vector<SessionTally> last(stats.PerSession.end() - static_cast<long>(count),
                                       stats.PerSession.end());
  std::string text = Format("Last %zu %s: date, answers, percent right, median time, notes\n",
                            count, count == 1 ? "session" : "sessions");
  for (const SessionTally& s : last)
    text += Format("  %s %6d %5d%% %8.2f s  %s\n", DateText(s.Date).c_str(), s.Answers,
                   s.PercentRight(), s.MedianMs / 1000.0, PracticeSetText(s.NoteCount).c_str());
  if (count < 2) return text + "Trend: one session so far\n";
  const double slope = PercentTrend(last);
  // The limits themselves count as movement: +1.0 is rising, +0.9 is steady.
  const char* way = slope >= SteadyPoints    ? "rising"
                    : slope <= -SteadyPoints ? "falling"
                                             : "steady";
  return text + Format("Trend: %s, %+.1f points of percent right a session over the last %zu\n",
                       way, slope, count);
}

std::string Advice(const HistoryStats& stats) {
  int asked = -1, played = -1, most = 0;
  for (const NoteTally& note : stats.Notes) {
    for (int pc = 0; pc < 12; ++pc) {
      const int count = stats.Confusion[note.PitchClass][pc];
      // Cells where both notes are the same are right answers, so they are passed over. Of equal
      // counts the first met stays.
      if (pc != note.PitchClass && count > most) most = count, asked = note.PitchClass, played = pc;
    }
  }
  if (most == 0) return "Advice: no note taken for another yet: try a larger set of notes\n";
  const std::string taken =
      Format("Advice: %s is taken for %s most (%d %s):", PitchClassName(asked),
             PitchClassName(played), most, most == 1 ? "time" : "times");
  // For D taken for C the positions are 1 and 0, so the set is the first two notes, "C D".
  const std::string practise =
      "practise " + PracticeSetText(SetHolding(asked, played)) + " with --focus";
  // The 1 is the joining space. A line past 80 columns breaks here, and the eight blanks align the
  // rest under the text after "Advice: ".
  return taken + (taken.size() + 1 + practise.size() > 80 ? "\n        " : " ") + practise + "\n";
}

}  // namespace host
