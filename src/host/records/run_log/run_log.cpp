/*
 * Writes the run's log and formats the failure lines for the terminal. WriteRunLog needs the
 * folder before OpenOwnFile can create the file in it, and tells a failure by returning false with
 * why set. TellFailures joins each failure with the log's display path, then lets WrapAtSpaces
 * break it by terminal columns, not bytes.
 */
#include "host/records/run_log/run_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "host/console/text/text_width.h"
#include "host/records/places/own_file.h"
#include "host/records/places/user_folders.h"

namespace host {

std::string RunLogFile() {
  const std::string folder = StateFolder();
  return folder.empty() ? "" : folder + "/tonaril.log";
}

bool WriteRunLog(const std::string& file, const std::string& header,
                 const std::vector<std::string>& lines, std::string& why) {
  if (file.empty()) {
    why = "there is no home folder to keep it in";
    return false;
  }
  if (!MakeDirectories(ParentOf(file), why)) return false;
  // A link or a FIFO in the log's place is neither followed nor waited on.
  const int fd = OpenOwnFile(file, O_WRONLY | O_CREAT | O_TRUNC, 0600, why);
  if (fd < 0) return false;
  std::string text = header + "\n";
  for (const std::string& line : lines) text += line + "\n";
  bool ok = true;
  // write may take fewer bytes than asked, so at advances by what was taken until the whole text
  // is out.
  for (size_t at = 0; ok && at < text.size();) {
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    ok = n > 0;
    if (ok) at += static_cast<size_t>(n);
  }
  if (!ok) why = std::strerror(errno);
  // close can report a write error that came late; after a failed write, the earlier reason is
  // kept.
  if (::close(fd) != 0 && ok) {
    why = std::strerror(errno);
    ok = false;
  }
  return ok;
}

std::string ShownPath(const std::string& path) {
  const char* home = std::getenv("HOME");
  if (!home || home[0] != '/') return path;
  std::string base = home;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  // The slash after base must match too: with HOME=/home/u, /home/u/x becomes ~/x, but /home/u2/x
  // stays whole, as does /home/u itself.
  if (path.size() > base.size() && path.compare(0, base.size(), base) == 0 &&
      path[base.size()] == '/')
    return "~" + path.substr(base.size());
  return path;
}

std::string WrapAtSpaces(const std::string& text, size_t width, size_t indent) {
  std::string out;
  std::string line;  // the line so far: empty, or words after the indent
  size_t lineColumns = 0;
  for (size_t at = 0; at <= text.size();) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    at = end + 1;
    // Runs of spaces give empty words, so they shrink to one space.
    if (word.empty()) continue;
    const size_t columns = TextWidth(word);
    // The 1 is the joining space. With width 10 and indent 2, "aaaa bbbb cccc" fills 4 + 1 + 4 = 9
    // columns, then cccc would need 14, so it starts a second line.
    if (!line.empty() && lineColumns + 1 + columns > width) {
      out += line + "\n";
      line.clear();
    }
    if (line.empty()) {
      // out stays empty until the first line is finished, which keeps the indent off that line.
      line = std::string(out.empty() ? 0 : indent, ' ') + word;
      lineColumns = (out.empty() ? 0 : indent) + columns;
    } else {
      line += " " + word;
      lineColumns += 1 + columns;
    }
  }
  if (!line.empty()) out += line + "\n";
  return out;
}

void TellFailures(std::FILE* out, const std::string& programName,
                  const std::vector<std::string>& failures, const std::string& logShown) {
  for (const std::string& why : failures) {
    const std::string line =
        programName + ": " + why + (logShown.empty() ? "" : "; see " + logShown);
    std::fputs(WrapAtSpaces(line).c_str(), out);
  }
}

}  // namespace host
