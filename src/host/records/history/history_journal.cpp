#include "host/records/history/history_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>

#include "host/records/places/civil_date.h"
#include "host/records/places/own_file.h"
#include "host/records/places/user_folders.h"

namespace host {
namespace {

constexpr const char* Header = "tonaril pending answers ";
// Another run appends or takes the journal for a few milliseconds; no wait is longer than this.
constexpr auto LockBound = std::chrono::seconds(1);

bool LockWithin(int fd) {
  const auto deadline = std::chrono::steady_clock::now() + LockBound;
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void SyncDirectoryOf(const std::string& file) {
  const int directory = ::open(ParentOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return;
  ::fsync(directory);
  ::close(directory);
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string Line(const PendingChange& change) {
  const AnswerRecord& r = change.Row;
  if (change.Comparison)
    return "comparison\t" + std::to_string(r.Answer) + "\t" + std::to_string(r.ComparisonPlays) +
           "\n";
  std::string line = "answer";
  for (const std::string& field :
       {std::to_string(r.Answer), std::to_string(r.QuestionNumber), change.AnsweredAt,
        std::to_string(r.QuestionNote), std::to_string(r.AnswerNote),
        std::to_string(r.Correct ? 1 : 0), std::to_string(r.ResponseMs),
        std::to_string(r.NoteCount), std::to_string(r.LowOctave), std::to_string(r.OctaveCount),
        std::to_string(r.Patch), std::to_string(r.Replays), std::to_string(r.ComparisonPlays)})
    line += "\t" + field;
  return line + "\n";
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

bool Number(const std::string& text, int64_t low, int64_t high, int64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// An answer line's fields, each checked against what a drill can give and the record holds.
bool ReadAnswer(const std::vector<std::string>& f, PendingChange& change) {
  // kind, answer, question, answered_at, the notes, correct, response_ms, note_count, the octaves,
  // patch, replays, comparison_plays
  constexpr size_t Count = 14;
  if (f.size() != Count) return false;
  int64_t v[Count] = {};
  const int64_t ranges[Count][2] = {{0, 0},   {1, UINT32_MAX}, {0, INT16_MAX},  {0, 0},  {0, 127},
                                    {0, 127}, {0, 1},          {0, UINT32_MAX}, {2, 12}, {0, 10},
                                    {1, 10},  {0, 127},        {0, UINT16_MAX}, {-1, 7}};
  for (size_t i = 1; i < Count; ++i) {
    if (i == 3) continue;
    if (!Number(f[i], ranges[i][0], ranges[i][1], v[i])) return false;
  }
  CivilDate date;
  if (!ParseTimestamp(f[3], date) || 12 * (v[9] + v[10]) > 128) return false;
  AnswerRecord& r = change.Row;
  r.Answer = static_cast<uint32_t>(v[1]);
  r.QuestionNumber = static_cast<int16_t>(v[2]);
  r.QuestionNote = static_cast<uint8_t>(v[4]);
  r.AnswerNote = static_cast<uint8_t>(v[5]);
  r.Correct = v[6] != 0;
  r.ResponseMs = static_cast<uint32_t>(v[7]);
  r.NoteCount = static_cast<int16_t>(v[8]);
  r.LowOctave = static_cast<int16_t>(v[9]);
  r.OctaveCount = static_cast<int16_t>(v[10]);
  r.Patch = static_cast<uint8_t>(v[11]);
  r.Replays = static_cast<uint16_t>(v[12]);
  r.ComparisonPlays = static_cast<int16_t>(v[13]);
  change.AnsweredAt = f[3];
  return true;
}

// The runs of a journal's text after its header; lines that are none of the format's are counted.
std::vector<PendingRun> ReadRuns(const std::string& text, size_t from, int& damaged) {
  std::vector<PendingRun> runs;
  while (from < text.size()) {
    const size_t end = text.find('\n', from);
    // A last line without its end was cut short by a crash mid-append: not taken.
    if (end == std::string::npos) {
      ++damaged;
      break;
    }
    const std::vector<std::string> f = Fields(text.substr(from, end - from));
    from = end + 1;
    int64_t a = 0, b = 0;
    PendingChange change;
    if (f[0] == "run" && f.size() == 4 && Number(f[1], 0, INT64_MAX, a) && !f[2].empty()) {
      runs.push_back({a, f[2], f[3], {}});
    } else if (!runs.empty() && f[0] == "answer" && ReadAnswer(f, change)) {
      runs.back().Changes.push_back(std::move(change));
    } else if (!runs.empty() && f[0] == "comparison" && f.size() == 3 &&
               Number(f[1], 1, UINT32_MAX, a) && Number(f[2], 0, 7, b)) {
      change.Comparison = true;
      change.Row.Answer = static_cast<uint32_t>(a);
      change.Row.ComparisonPlays = static_cast<int16_t>(b);
      runs.back().Changes.push_back(std::move(change));
    } else {
      ++damaged;
    }
  }
  return runs;
}

}  // namespace

std::string JournalOf(const std::string& historyFile) { return historyFile + ".pending"; }

bool AppendPending(const std::string& journal, const PendingRun& run, std::string& why) {
  std::string text = "run\t" + std::to_string(run.Session) + "\t" + run.StartedAt + "\t" +
                     run.Version + "\n";
  for (const PendingChange& change : run.Changes) text += Line(change);
  // The run that takes the journal removes it under the lock: an append that finds its file gone
  // opens it again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = OpenOwnFile(journal, O_WRONLY | O_APPEND | O_CREAT, 0600, why);
    if (fd < 0) return false;
    struct stat info {};
    if (!LockWithin(fd) || ::fstat(fd, &info) != 0) {
      why = "another program holds it";
      ::close(fd);
      return false;
    }
    if (info.st_nlink == 0) {
      ::close(fd);
      continue;
    }
    if (!S_ISREG(info.st_mode)) {
      why = "not a regular file";
      ::close(fd);
      return false;
    }
    const bool created = info.st_size == 0;
    if (created) ::fchmod(fd, 0600);  // whatever the umask
    const std::string whole =
        (created ? std::string(Header) + std::to_string(JournalVersion) + "\n" : "") + text;
    const bool written = WriteAll(fd, whole) && ::fsync(fd) == 0;
    if (!written) why = std::strerror(errno);
    ::close(fd);
    if (written && created) SyncDirectoryOf(journal);
    return written;
  }
  why = "it was taken away again and again";
  return false;
}

JournalTaking TakePending(const std::string& journal,
                          const std::function<bool(const std::vector<PendingRun>&)>& add) {
  JournalTaking taking;
  std::string why;
  const int fd = OpenOwnFile(journal, O_RDONLY, 0, why);
  if (fd < 0) {
    if (errno != ENOENT) taking.Problem = why;
    return taking;
  }
  struct stat info {};
  if (!LockWithin(fd) || ::fstat(fd, &info) != 0) {
    taking.Problem = "another program holds it";
    ::close(fd);
    return taking;
  }
  if (info.st_nlink == 0) {  // another run took it meanwhile
    ::close(fd);
    return taking;
  }
  if (!S_ISREG(info.st_mode)) {
    taking.Problem = "not a regular file";
    ::close(fd);
    return taking;
  }
  std::string text;
  char buffer[8192];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      taking.Problem = std::strerror(errno);
      ::close(fd);
      return taking;
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  const size_t headerEnd = text.find('\n');
  const std::string header = text.substr(0, headerEnd);
  int64_t version = 0;
  if (header.rfind(Header, 0) != 0 ||
      !Number(header.substr(std::strlen(Header)), 1, INT32_MAX, version)) {
    taking.Problem = "not a file of pending answers";
  } else if (version > JournalVersion) {
    taking.Problem = "from a later Tonaril";
  } else {
    const std::vector<PendingRun> runs =
        ReadRuns(text, headerEnd == std::string::npos ? text.size() : headerEnd + 1,
                 taking.DamagedLines);
    for (const PendingRun& run : runs)
      for (const PendingChange& change : run.Changes) taking.Answers += change.Comparison ? 0 : 1;
    if (!add(runs)) {
      taking.Problem = "the history could not take them";
      taking.Answers = 0;
    } else if (::unlink(journal.c_str()) == 0) {
      SyncDirectoryOf(journal);
    }
  }
  ::close(fd);
  return taking;
}

}  // namespace host
