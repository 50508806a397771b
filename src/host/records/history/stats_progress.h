#pragma once
// The part of tonaril --stats that looks ahead: a line per session for the last sessions, the trend
// of their percentage right, and one piece of advice from the confusions.
#include <string>

#include "host/records/history/stats_tables.h"

namespace host {

constexpr int SessionsShown = 10;

// "Last sessions: ..." with a line each, then "Trend: ...".
std::string SessionLines(const HistoryStats& stats);
// The trend's slope in percentage points per session: least squares over the sessions given, each
// weighted by its answers.
double PercentTrend(const std::vector<SessionTally>& sessions);
// "Advice: D is taken for C most (5 times): practise C D with --focus".
std::string Advice(const HistoryStats& stats);

}  // namespace host
