#include "host/records/history/history_writer.h"

#include <semaphore.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "host/records/history/history_database.h"
#include "host/records/history/history_journal.h"
#include "host/records/places/user_folders.h"

namespace host {

using Clock = std::chrono::steady_clock;
constexpr int WriterNice = 10;
constexpr auto WaitingHintAfter = std::chrono::seconds(1);
constexpr int OpenWaitSeconds = 1;
// How long the first opening tries while the file is locked (another run making a new file holds
// it a moment) before the answers go to the journal; then how often the writer looks again.
constexpr auto OpenPatience = std::chrono::seconds(1);
constexpr int RetrySeconds = 1;
// This run's stretches of lines in the journal while it has no session, each known by its first
// line; a run interrupted more often than this by others' appends files the rest apart.
constexpr size_t StintsKnown = 8;

struct HistoryWriter::Shared {
  explicit Shared(Place place) : Where(std::move(place)) {
    sem_init(&Ready, 0, 0);
    sem_init(&Begin, 0, 0);
  }
  ~Shared() {
    sem_destroy(&Ready);
    sem_destroy(&Begin);
  }

  struct Change {
    bool Comparison = false;
    AnswerRecord Row;
  };

  const Place Where;
  // The ring: the program's thread writes Tail, the writer Head.
  std::array<Change, QueueSize> Ring{};
  std::atomic<uint64_t> Head{0};
  std::atomic<uint64_t> Tail{0};
  sem_t Ready;
  sem_t Begin;                       // posted once: the file may be opened (OpenOnFirstWake)
  std::atomic<uint64_t> Dropped{0};  // answers that found the ring full

  std::atomic<bool> Stopping{false};
  std::atomic<int64_t> GiveUpAt{INT64_MAX};  // steady-clock nanoseconds, set by Finish

  // Fault is written before Problem is stored (release) and never changes after.
  std::atomic<HistoryProblem> Problem{HistoryProblem::None};
  HistoryFault Fault;
  std::atomic<int64_t> SessionId{0};
  std::atomic<bool> Waiting{false};  // another program holds the file: the answers wait

  // Writer thread only, until Done.
  HistoryDatabase Db;
  bool Opened = false;            // the file is open, the run's session in it
  bool Locked = false;            // another program holds the file: changes go to the journal
  uint64_t Unwritten = 0;         // answers that are not in the file since it went off
  bool WasKept = false;           // the file was open and written for a while
  Clock::time_point BusySince{};  // since when the file has been locked, while it is
  uint64_t Journaled = 0;         // this run's answers in the journal, not yet in the history
  uint64_t Unkept = 0;            // answers neither the history nor the journal took
  std::string JournalWhy;         // why the journal did not
  JournalTail AppendedTo;         // where this run's last append to the journal ended
  int64_t Resumed = 0;            // the session made for this run's answers from the journal
  // The first line of each of this run's stretches in the journal while it has no session.
  std::vector<PendingChange> Stints;
  JournalTaking Taken;  // what earlier runs' journals gave (Answers: rows added)

  mutable std::mutex Lock;
  mutable std::condition_variable Progress;
  uint64_t Handled = 0;
  bool Done = false;

  void Publish(const HistoryFault& fault) {
    Fault = fault;
    Problem.store(fault.Problem, std::memory_order_release);
    if (Where.HintChanged) Where.HintChanged();
  }
  bool Keeping() const { return Problem.load(std::memory_order_relaxed) == HistoryProblem::None; }
  void SetWaiting(bool waiting) {
    if (Waiting.exchange(waiting) != waiting && Where.HintChanged) Where.HintChanged();
  }
  // Another run writes for a few milliseconds at a time: only a lock held longer is news.
  void NoteBusy() {
    const auto now = Clock::now();
    if (BusySince == Clock::time_point{}) BusySince = now;
    if (now - BusySince >= WaitingHintAfter) SetWaiting(true);
  }
  void NoteWritten() {
    BusySince = {};
    SetWaiting(false);
  }
  bool PastGiveUp() const {
    return Stopping.load() && Clock::now().time_since_epoch().count() > GiveUpAt.load();
  }
  void CountHandled() {
    std::lock_guard<std::mutex> hold(Lock);
    ++Handled;
    Progress.notify_all();
  }

  // A piece of the journal that is this run's own: its session's, or one of its stretches from
  // before it had one.
  bool Own(const PendingRun& piece) const {
    if (piece.StartedAt != Where.StartedAt || piece.Version != Where.Version) return false;
    if (piece.Session > 0) return Opened && piece.Session == SessionId.load();
    if (piece.Changes.empty()) return false;
    const PendingChange& first = piece.Changes.front();
    for (const PendingChange& known : Stints) {
      if (known.Comparison == first.Comparison && known.Row.Answer == first.Row.Answer &&
          known.Row.ComparisonPlays == first.Row.ComparisonPlays &&
          known.AnsweredAt == first.AnsweredAt)
        return true;
    }
    return false;
  }

  enum class Taking : uint8_t { Taken, Busy, Left };

  // The journal into the history, this run's own answers into its session (or the one they make,
  // which the run then resumes), everything in one transaction.
  Taking TakeJournal(HistoryDatabase& db) {
    int64_t own = Opened ? SessionId.load() : Resumed;
    int64_t last = 0;
    bool lastOwn = false;
    bool busy = false;
    uint64_t earlier = 0;
    const auto failed = [&busy](WriteResult result) {
      busy = busy || result == WriteResult::Busy;
      return false;
    };
    const JournalAdding adding{
        [&] {
          const WriteResult result = db.BeginRuns();
          return result == WriteResult::Written || failed(result);
        },
        [&](const PendingRun& piece, bool continued) {
          const bool mine = continued ? lastOwn : Own(piece);
          int64_t session = 0;
          int added = 0;
          const WriteResult result =
              db.AddRun(piece, continued ? last : (mine ? own : 0), session, added);
          if (result != WriteResult::Written) return failed(result);
          last = session;
          lastOwn = mine;
          if (mine) {
            own = session;
          } else {
            earlier += static_cast<uint64_t>(added);
          }
          return true;
        },
        [&](bool commit) {
          const WriteResult result = db.EndRuns(commit);
          return result == WriteResult::Written || (commit && failed(result));
        }};
    const JournalTaking taking = TakePending(JournalOf(Where.File), adding);
    if (taking.Problem.empty()) {
      Taken.Answers += static_cast<int>(earlier);
      Taken.DamagedLines += taking.DamagedLines;
      Taken.Problem.clear();
      Journaled = 0;
      Stints.clear();
      AppendedTo = {};
      if (!Opened && own > 0) {
        Resumed = own;
        db.ResumeSession(own);
      }
      return Taking::Taken;
    }
    if (busy || taking.Busy) return Taking::Busy;
    Taken.Problem = taking.Problem;
    return Taking::Left;
  }

  // Opens the file and starts the run's session, what the journal holds going in first; patient,
  // for a second while it is locked, else once. False while it is locked (Locked) or off.
  bool OpenHistory(bool patient) {
    const auto since = Clock::now();
    const bool opened = Db.Open(Where.File, Where.StartedAt, Where.Version, [&] {
      NoteBusy();
      return patient && !PastGiveUp() && Clock::now() - since < OpenPatience;
    });
    if (opened) {
      Opened = true;
      SessionId.store(Db.Session());
      WasKept = true;
      return true;
    }
    if (Db.Fault().Problem == HistoryProblem::Locked) {
      Locked = true;
      return false;
    }
    Publish(Db.Fault());
    return false;
  }

  // While the file was locked: true once it is open and the journal holds nothing of this run's
  // (the next write tells whether the lock is gone).
  bool TryBack() {
    bool wrote = false;
    if (!Opened) {
      if (!OpenHistory(false)) return false;
      wrote = true;
    }
    if (Journaled > 0) {
      const Taking taking = TakeJournal(Db);
      if (taking == Taking::Busy) {
        NoteBusy();
        return false;
      }
      wrote = wrote || taking == Taking::Taken;
    }
    Locked = false;
    if (wrote) NoteWritten();
    return true;
  }

  // Into the journal at once, synced: a kill loses no more than the change being written.
  void Journal(const Change& change) {
    const std::string at =
        change.Comparison ? "" : LocalTimeText(Where.Day, change.Row.AnsweredAtMs);
    PendingRun run{Opened ? SessionId.load() : 0, Where.StartedAt, Where.Version, {}};
    run.Changes.push_back({change.Comparison, change.Row, at});
    std::string why;
    if (!AppendPending(JournalOf(Where.File), run, why, &AppendedTo)) {
      if (!change.Comparison) ++Unkept;
      JournalWhy = why.empty() ? "it could not be written" : why;
      return;
    }
    if (!change.Comparison) ++Journaled;
    if (!Opened && AppendedTo.RunLine && Stints.size() < StintsKnown)
      Stints.push_back(run.Changes.front());
  }

  void Apply(const Change& change) {
    if (!Keeping()) {
      if (!change.Comparison) ++Unwritten;
      return;
    }
    if (Locked && !TryBack()) {
      if (!Keeping()) {
        if (!change.Comparison) ++Unwritten;
        return;
      }
      Journal(change);
      return;
    }
    const WriteResult result =
        change.Comparison
            ? Db.SetComparison(change.Row.Answer, change.Row.ComparisonPlays)
            : Db.Insert(change.Row, LocalTimeText(Where.Day, change.Row.AnsweredAtMs));
    if (result == WriteResult::Written) {
      NoteWritten();
    } else if (result == WriteResult::Failed) {
      Publish(Db.Fault());
      Db.Close();
      Opened = false;
      if (!change.Comparison) ++Unwritten;
    } else {
      // Another program holds the file past the busy timeout: this and what follows go to the
      // journal until it lets go.
      Locked = true;
      NoteBusy();
      Journal(change);
    }
  }

  // Until the host's first screen is up (the first wake), a second at most.
  void AwaitBegin() {
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += OpenWaitSeconds;
    while (sem_clockwait(&Begin, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) {
    }
  }

  // Until the program hands something over; while the file is locked, a while at most, for
  // another look at it.
  void AwaitChanges() {
    if (!(Locked && Keeping())) {
      while (sem_wait(&Ready) != 0 && errno == EINTR) {
      }
      return;
    }
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    until.tv_sec += RetrySeconds;
    for (;;) {
      if (sem_clockwait(&Ready, CLOCK_MONOTONIC, &until) == 0) return;
      if (errno == EINTR) continue;
      if (Head.load() == Tail.load()) TryBack();
      return;
    }
  }

  void Run() {
    // Background work: woken by an answer, it should not take the drill's core from it.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), WriterNice);
    if (Where.OpenOnFirstWake) AwaitBegin();
    std::string why;
    if (Where.MakeDirectories && !MakeDirectories(ParentOf(Where.File), why)) {
      Publish({HistoryProblem::CannotOpen, why});
    } else {
      // What an earlier run could not write goes in first, before this run's session.
      Db.BeforeSession([this](HistoryDatabase& open) { TakeJournal(open); });
      if (OpenHistory(true)) NoteWritten();
    }
    for (;;) {
      AwaitChanges();
      for (uint64_t head = Head.load(std::memory_order_relaxed);
           head != Tail.load(std::memory_order_acquire); ++head) {
        Apply(Ring[head % QueueSize]);
        Head.store(head + 1, std::memory_order_release);
        CountHandled();
      }
      if (Stopping.load() && Head.load() == Tail.load()) break;
    }
    // What the journal holds of this run goes in if the lock goes before the end is overdue.
    while (Locked && Keeping() && !TryBack() && !PastGiveUp())
      std::this_thread::sleep_for(std::chrono::milliseconds(HistoryDatabase::OpenRetryMs));
    Db.Close();
    std::lock_guard<std::mutex> hold(Lock);
    Done = true;
    Progress.notify_all();
  }
};

HistoryWriter::HistoryWriter(Place place) : State(std::make_shared<Shared>(std::move(place))) {
  std::thread([state = State] { state->Run(); }).detach();
}

HistoryWriter::~HistoryWriter() {
  if (!Finished) Finish(std::chrono::seconds(1));
}

void HistoryWriter::Push(bool comparison, const AnswerRecord& row) {
  Shared& s = *State;
  const uint64_t tail = s.Tail.load(std::memory_order_relaxed);
  if (tail - s.Head.load(std::memory_order_acquire) >= QueueSize) {
    if (!comparison) s.Dropped.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  s.Ring[tail % QueueSize] = {comparison, row};
  s.Tail.store(tail + 1, std::memory_order_release);
  if (WakesHeld) {
    Unwoken = true;
  } else {
    sem_post(&s.Ready);
  }
}

void HistoryWriter::WakeWriter() {
  if (!Begun) {
    Begun = true;
    sem_post(&State->Begin);
  }
  if (!Unwoken) return;
  Unwoken = false;
  sem_post(&State->Ready);
}

void HistoryWriter::Answered(const AnswerRecord& row) { Push(false, row); }
void HistoryWriter::ComparisonDone(const AnswerRecord& row) { Push(true, row); }

int64_t HistoryWriter::Session() const { return State->SessionId.load(); }

std::string HistoryWriter::Hint() const {
  switch (State->Problem.load(std::memory_order_acquire)) {
    case HistoryProblem::None:
      return State->Waiting.load() ? "history waiting: file locked" : "";
    case HistoryProblem::Locked:
      return "history waiting: file locked";
    case HistoryProblem::DiskFull:
      return "history off: disk full";
    case HistoryProblem::FolderNotWritable:
      return "history off: folder read-only";
    case HistoryProblem::CannotOpen:
      return "history off: cannot open";
    case HistoryProblem::ReadOnly:
      return "history off: read-only";
    case HistoryProblem::Damaged:
      return "history off: file damaged";
    case HistoryProblem::NotHistory:
      return "history off: not a history";
    case HistoryProblem::Newer:
      return "history off: newer version";
    case HistoryProblem::WriteFailed:
      return "history off: write failed";
    case HistoryProblem::NoSqlite:
      return "history off: no SQLite";
  }
  return "";
}

bool HistoryWriter::WaitHandled(uint64_t count, std::chrono::milliseconds bound) const {
  std::unique_lock<std::mutex> hold(State->Lock);
  return State->Progress.wait_for(hold, bound, [&] { return State->Handled >= count; });
}

namespace {

std::string Explain(const HistoryFault& fault, const std::string& file) {
  const std::string detail = fault.Detail.empty() ? "" : " (" + fault.Detail + ")";
  const std::string left = "; it was left as it is";
  switch (fault.Problem) {
    case HistoryProblem::None:
      return "";
    case HistoryProblem::CannotOpen:
      return file + " cannot be opened" + detail;
    case HistoryProblem::ReadOnly:
      return file + " is read-only";
    case HistoryProblem::Damaged:
      return file + " is damaged" + detail + left;
    case HistoryProblem::NotHistory:
      return file + " is not a Tonaril history" + left;
    case HistoryProblem::Newer:
      return file + " is from a later Tonaril" + detail + left;
    case HistoryProblem::WriteFailed:
      return file + " could not be written" + detail;
    case HistoryProblem::DiskFull:
      return file + " could not be written: the disk is full";
    case HistoryProblem::FolderNotWritable:
      return file + " cannot be written: its folder is not writable";
    case HistoryProblem::Locked:
      return file + " is locked by another program";
    case HistoryProblem::NoSqlite:
      return fault.Detail;
  }
  return "";
}

std::string Answers(uint64_t count) {
  return std::to_string(count) + (count == 1 ? " answer" : " answers");
}

}  // namespace

std::string HistoryWriter::Finish(std::chrono::milliseconds bound) {
  if (Finished) return "";
  Finished = true;
  Shared& s = *State;
  if (!Begun) {
    Begun = true;
    sem_post(&s.Begin);  // an opening still held goes ahead, for what waits in the ring
  }
  s.GiveUpAt.store((Clock::now() + bound).time_since_epoch().count());
  s.Stopping.store(true);
  sem_post(&s.Ready);
  std::unique_lock<std::mutex> hold(s.Lock);
  // A little longer than the writer's own bound, for the write it may be in.
  const bool done =
      s.Progress.wait_for(hold, bound + std::chrono::milliseconds(HistoryDatabase::BusyTimeoutMs),
                          [&] { return s.Done; });
  std::string report;
  auto line = [&](const std::string& text) { report += text + "\n"; };
  const std::string& file = s.Where.File;
  if (!done) {
    // The writer goes on alone until the process ends; what it has not handled is lost, the one in
    // its hands among them.
    if (const uint64_t lost = s.Tail.load() - s.Handled; lost > 0)
      line("history: " + Answers(lost) + " still waiting when Tonaril ended were not written to " +
           file + (s.Waiting.load() ? " (another program held it)" : " (its writer was held up)"));
    return report;
  }
  const std::string journal = JournalOf(file);
  if (s.Taken.Answers > 0)
    line("history: " + Answers(s.Taken.Answers) + " an earlier run kept in " + journal +
         " are now in " + file);
  if (s.Taken.DamagedLines > 0)
    line("history: " + std::to_string(s.Taken.DamagedLines) + " damaged " +
         (s.Taken.DamagedLines == 1 ? "line" : "lines") + " of " + journal + " skipped");
  if (!s.Taken.Problem.empty())
    line("history: " + journal + " was left as it is (" + s.Taken.Problem + ")");
  if (s.Journaled > 0)
    line("history: " + Answers(s.Journaled) + " waited for " + file +
         ", locked by another program, until the end; they are kept in " + journal +
         " and go into the history at the next start");
  if (s.Unkept > 0)
    line("history: " + Answers(s.Unkept) + " could not be written to " + file +
         " (locked by another program) nor kept in " + journal + " (" + s.JournalWhy + ")");
  if (const HistoryProblem problem = s.Problem.load(std::memory_order_acquire);
      problem != HistoryProblem::None) {
    std::string text = "history not kept: " + Explain(s.Fault, file);
    if (s.WasKept && s.Unwritten > 0)
      text += "; " + Answers(s.Unwritten) + " of this run are not in it";
    line(text);
  }
  if (const uint64_t dropped = s.Dropped.load(); dropped > 0) {
    line("history: " + Answers(dropped) + " came faster than " + file +
         " could take them and were not kept");
  }
  return report;
}

}  // namespace host
