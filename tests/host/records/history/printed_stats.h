#pragma once
// The report run as --stats runs it, into files of its own: what it printed on stdout and stderr,
// and its exit code.
#include <cstdio>
#include <string>

#include "host/records/history/stats_report.h"

namespace tonaril::test {

struct PrintedStats {
  int Code = 0;
  std::string Out, Err;
};

inline std::string Slurp(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

inline PrintedStats PrintStatsOf(const host::StatsRequest& request) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const int code = host::PrintStats(request, "tonaril", out, err);
  return {code, Slurp(out), Slurp(err)};
}

}  // namespace tonaril::test
