#include "host/records/history/history_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  // The course's level, only for an answer of the course or in a key (0 outside the course), and
  // then the key, its mode and the reference note: a plain drill's lines stay as they were.
  const bool keyed = r.KeyFifths != AnswerRecord::NoKey;
  if (r.CourseLevel > 0 || keyed) line += "\t" + std::to_string(r.CourseLevel);
  if (keyed)
    line += "\t" + std::to_string(r.KeyFifths) + "\t" + std::to_string(r.KeyMinor ? 1 : 0) + "\t" +
            std::to_string(r.ReferenceNote);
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
  // patch, replays, comparison_plays; for an answer of the course its level; and for one in a key
  // the level (0 outside the course), the key's tonic on the line of fifths, its mode and the
  // reference note
  constexpr size_t Plain = 14, Course = 15, Keyed = 18;
  if (f.size() != Plain && f.size() != Course && f.size() != Keyed) return false;
  int64_t v[Keyed] = {};
  int64_t ranges[Keyed][2] = {{0, 0},   {1, UINT32_MAX}, {0, INT16_MAX},  {0, 0},  {0, 127},
                              {0, 127}, {0, 1},          {0, UINT32_MAX}, {2, 12}, {0, 10},
                              {1, 10},  {0, 127},        {0, UINT16_MAX}, {-1, 7}, {1, 10},
                              {-7, 10}, {0, 1},          {-1, 127}};
  if (f.size() == Keyed) ranges[14][0] = 0;
  for (size_t i = 1; i < f.size(); ++i) {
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
  r.CourseLevel = static_cast<int16_t>(v[14]);
  r.KeyFifths = f.size() == Keyed ? static_cast<int8_t>(v[15]) : AnswerRecord::NoKey;
  r.KeyMinor = v[16] != 0;
  r.ReferenceNote = f.size() == Keyed ? static_cast<int16_t>(v[17]) : -1;
  change.AnsweredAt = f[3];
  return true;
}

// A journal's lines in turn, read in pieces of a fixed size. A line longer than a piece is none of
// the format's: it comes as one damaged line, cut to the piece.
class JournalLines {
 public:
  explicit JournalLines(int fd) : Fd(fd), Buffer(PieceBytes, '\0') {}
  // The next line without its newline; false at the end, or when the reading failed (Error) or
  // went past JournalLimitBytes (TooLarge). cut: the line is the file's last and has no newline.
  bool Next(std::string& line, bool& cut) {
    cut = false;
    bool overlong = false;
    for (;;) {
      const size_t newline = Buffer.find('\n', Start);
      if (newline != std::string::npos && newline < End) {
        if (!overlong) line.assign(Buffer, Start, newline - Start);
        Start = newline + 1;
        return true;
      }
      if (overlong) {
        Start = End;
      } else if (Start == 0 && End == Buffer.size()) {
        line.assign(Buffer, 0, End);  // kept as it is, the rest up to the newline skipped
        overlong = true;
        Start = End;
      }
      if (AtEnd) {
        if (overlong) return true;
        if (Start == End) return false;
        line.assign(Buffer, Start, End - Start);
        Start = End;
        cut = true;
        return true;
      }
      Buffer.erase(0, Start);
      End -= Start;
      Start = 0;
      Buffer.resize(PieceBytes);
      if (!Fill()) return false;
    }
  }
  int Error = 0;
  bool TooLarge = false;

 private:
  static constexpr size_t PieceBytes = 64 * 1024;

  bool Fill() {
    for (;;) {
      const ssize_t n = ::read(Fd, Buffer.data() + End, Buffer.size() - End);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        Error = errno;
        return false;
      }
      Total += n;
      if (Total > JournalLimitBytes) {
        TooLarge = true;
        return false;
      }
      End += static_cast<size_t>(n);
      AtEnd = n == 0;
      return true;
    }
  }

  int Fd;
  std::string Buffer;
  size_t Start = 0;
  size_t End = 0;
  int64_t Total = 0;
  bool AtEnd = false;
};

// How many changes of one run go to the history at a time.
constexpr size_t ChangesPerPiece = 512;

// The runs of a journal's lines after its header, given to adding piece by piece; lines that are
// none of the format's are counted. False when adding refused a piece.
class RunReader {
 public:
  RunReader(const JournalAdding& adding, JournalTaking& taking) : Adding(adding), Taking(taking) {}

  bool Line(const std::string& line) {
    const std::vector<std::string> f = Fields(line);
    int64_t a = 0, b = 0;
    PendingChange change;
    if (f[0] == "run" && f.size() == 4 && Number(f[1], 0, INT64_MAX, a) && !f[2].empty()) {
      if (!Flush()) return false;
      Run = {a, f[2], f[3], {}};
      Open = true;
      Continued = false;
    } else if (Open && f[0] == "answer" && ReadAnswer(f, change)) {
      ++Taking.Answers;
      return Add(std::move(change));
    } else if (Open && f[0] == "comparison" && f.size() == 3 && Number(f[1], 1, UINT32_MAX, a) &&
               Number(f[2], 0, 7, b)) {
      change.Comparison = true;
      change.Row.Answer = static_cast<uint32_t>(a);
      change.Row.ComparisonPlays = static_cast<int16_t>(b);
      return Add(std::move(change));
    } else if (const size_t fused = line.find("run\t"); fused != std::string::npos && fused > 0) {
      // A line cut short (by a crash or a full disk) that an older Tonaril's next run went on
      // from: the cut part is lost, the run line after it stands.
      ++Taking.DamagedLines;
      return Line(line.substr(fused));
    } else {
      ++Taking.DamagedLines;
      // The changes after a run line that cannot be read belong to no run that can be named.
      if (f[0] == "run") {
        if (!Flush()) return false;
        Open = false;
      }
    }
    return true;
  }
  bool Flush() {
    if (!Open || Run.Changes.empty()) return true;
    const bool added = Adding.Add(Run, Continued);
    Run.Changes.clear();
    Continued = true;
    return added;
  }

 private:
  bool Add(PendingChange&& change) {
    Run.Changes.push_back(std::move(change));
    return Run.Changes.size() < ChangesPerPiece || Flush();
  }

  const JournalAdding& Adding;
  JournalTaking& Taking;
  PendingRun Run;
  bool Open = false;       // a run line was read, and its changes are taken
  bool Continued = false;  // Run goes on with the piece given before
};

// The version a journal's first line names; 0 when it is not a journal's first line.
int64_t HeaderVersion(const std::string& line) {
  int64_t version = 0;
  if (line.rfind(Header, 0) != 0 ||
      !Number(line.substr(std::strlen(Header)), 1, INT32_MAX, version))
    return 0;
  return version;
}

bool ReadAt(int fd, std::string& text, size_t count, off_t at) {
  text.assign(count, '\0');
  const ssize_t n = ::pread(fd, text.data(), count, at);
  if (n < 0) return false;
  text.resize(static_cast<size_t>(n));
  return true;
}

// Before an append to a journal of size bytes: "" when the file is one of this version's, with
// from set to where the new lines go (a last line cut short cut off, or a newline to end it when it
// is too long to find its start) and lead to what must come before them; else why not.
std::string PrepareAppend(int fd, off_t size, off_t& from, std::string& lead) {
  const std::string header = std::string(Header) + std::to_string(JournalVersion) + "\n";
  from = size;
  lead.clear();
  if (size > JournalLimitBytes) return JournalLimitText;
  std::string first;
  if (!ReadAt(fd, first, 64, 0)) return std::strerror(errno);
  const size_t newline = first.find('\n');
  if (newline == std::string::npos) {
    // A header cut short, as the first append leaves it on a full disk: begun again.
    if (static_cast<off_t>(first.size()) != size || header.rfind(first, 0) != 0)
      return "not a file of pending answers";
    from = 0;
    lead = header;
  } else if (const int64_t version = HeaderVersion(first.substr(0, newline)); version == 0) {
    return "not a file of pending answers";
  } else if (version > JournalVersion) {
    return "from a later Tonaril";
  } else {
    constexpr off_t Back = 4096;  // far longer than any of the format's lines
    const off_t at = std::max<off_t>(0, size - Back);
    std::string tail;
    if (!ReadAt(fd, tail, static_cast<size_t>(size - at), at)) return std::strerror(errno);
    const size_t last = tail.rfind('\n');
    if (last == std::string::npos) {
      lead = "\n";
    } else {
      from = at + static_cast<off_t>(last) + 1;
    }
  }
  if (from < size && ::ftruncate(fd, from) != 0) return std::strerror(errno);
  return "";
}

}  // namespace

std::string JournalOf(const std::string& historyFile) { return historyFile + ".pending"; }

bool AppendPending(const std::string& journal, const PendingRun& run, std::string& why,
                   JournalTail* tail) {
  const std::string runLine =
      "run\t" + std::to_string(run.Session) + "\t" + run.StartedAt + "\t" + run.Version + "\n";
  std::string text;
  for (const PendingChange& change : run.Changes) text += Line(change);
  // The run that takes the journal removes it under the lock: an append that finds its file gone
  // opens it again.
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int fd = OpenOwnFile(journal, O_RDWR | O_APPEND | O_CREAT, 0600, why);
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
    // Nothing came after this run's last append: its lines go on under the run line it wrote.
    const bool goesOn = tail && !created && tail->Device == info.st_dev &&
                        tail->Inode == info.st_ino && tail->End == info.st_size;
    off_t from = info.st_size;
    std::string lead = created ? std::string(Header) + std::to_string(JournalVersion) + "\n" : "";
    if (!created && !goesOn) {
      why = PrepareAppend(fd, info.st_size, from, lead);
      if (!why.empty()) {
        ::close(fd);
        return false;
      }
    }
    const std::string whole = lead + (goesOn ? "" : runLine) + text;
    // A journal no run would read holds nothing.
    if (from + static_cast<off_t>(whole.size()) > JournalLimitBytes) {
      why = JournalLimitText;
      ::close(fd);
      return false;
    }
    const bool written = WriteAll(fd, whole) && ::fsync(fd) == 0;
    if (!written) {
      why = std::strerror(errno);
      // A short write (a full disk) is taken back, so that the next append finds whole lines.
      if (::ftruncate(fd, from) == 0) ::fsync(fd);
    }
    ::close(fd);
    if (written && created) SyncDirectoryOf(journal);
    if (written && tail)
      *tail = {info.st_dev, info.st_ino, from + static_cast<off_t>(whole.size()), !goesOn};
    return written;
  }
  why = "it was taken away again and again";
  return false;
}

JournalTaking TakePending(const std::string& journal, const JournalAdding& adding) {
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
    taking.Busy = true;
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
  if (info.st_size > JournalLimitBytes) {
    taking.Problem = JournalLimitText;
    ::close(fd);
    return taking;
  }
  const std::string header = std::string(Header) + std::to_string(JournalVersion) + "\n";
  JournalLines lines(fd);
  std::string line;
  bool cut = false;
  const bool headed = lines.Next(line, cut) && !cut;
  const int64_t version = headed ? HeaderVersion(line) : 0;
  if (lines.Error != 0) {
    taking.Problem = std::strerror(lines.Error);
  } else if (version == 0 && header.rfind(line, 0) == 0 && (cut || info.st_size == 0)) {
    // Empty, or a header cut short (a first append on a full disk): nothing to add.
    if (::unlink(journal.c_str()) == 0) SyncDirectoryOf(journal);
  } else if (version == 0) {
    taking.Problem = "not a file of pending answers";
  } else if (version > JournalVersion) {
    taking.Problem = "from a later Tonaril";
  } else if (!adding.Begin()) {
    taking.Problem = "the history could not take them";
  } else {
    RunReader runs(adding, taking);
    bool added = true;
    while (added && lines.Next(line, cut)) {
      // A last line without its end was cut short by a crash mid-append: not taken.
      if (cut) {
        ++taking.DamagedLines;
      } else {
        added = runs.Line(line);
      }
    }
    added = added && runs.Flush();
    if (lines.Error != 0) {
      taking.Problem = std::strerror(lines.Error);
    } else if (lines.TooLarge) {
      taking.Problem = JournalLimitText;
    } else if (!added) {
      taking.Problem = "the history could not take them";
    }
    if (!adding.End(taking.Problem.empty()) && taking.Problem.empty())
      taking.Problem = "the history could not take them";
    if (!taking.Problem.empty()) {
      taking.Answers = 0;
    } else if (::unlink(journal.c_str()) == 0) {
      SyncDirectoryOf(journal);
    }
  }
  ::close(fd);
  return taking;
}

}  // namespace host
