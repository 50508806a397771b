#pragma once
// The log of the last run and the lines after "Bye". What the libraries said goes to the log,
// $XDG_STATE_HOME/tonaril/tonaril.log (each run replaces the last one's), never to the terminal;
// the terminal gets one line for each thing that did not work, wrapped at spaces to 80 columns.
#include <cstdio>
#include <string>
#include <vector>

namespace host {

// The log's file; "" when there is no home directory to put it in.
std::string RunLogFile();
// Replaces the log with the header line and the lines, its folder made 0700 when missing; false,
// with why, when it cannot be written (a link or a FIFO in its place is left as it is).
bool WriteRunLog(const std::string& file, const std::string& header,
                 const std::vector<std::string>& lines, std::string& why);
// A path as its user would type it: "~/..." inside the home directory.
std::string ShownPath(const std::string& path);
// The text in lines of at most width columns (a UTF-8 character is one), broken at spaces only,
// the lines after the first indented by indent spaces; each line ends with a newline. A word
// longer than a line stays whole.
std::string WrapAtSpaces(const std::string& text, size_t width = 80, size_t indent = 2);

// What the end of a run tells: each failure as "tonaril: WHY" and, when the log has the
// libraries' word on it, "; see LOG"; wrapped, onto out.
void TellFailures(std::FILE* out, const std::string& programName,
                  const std::vector<std::string>& failures, const std::string& logShown);

}  // namespace host
