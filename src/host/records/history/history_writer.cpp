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
  uint64_t Unwritten = 0;  // answers that are not in the file
  bool WasKept = false;    // the file was open and written for a while
  // What waited for a lock until the end, for the journal beside the history.
  std::vector<PendingChange> Pending;
  Clock::time_point BusySince{};  // since when the file has been locked, while it is
  uint64_t Journaled = 0;         // answers kept in the journal
  std::string JournalWhy;         // why they could not be, when they could not
  JournalTaking Taken;            // what an earlier run's journal gave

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
  bool LockedOut() const {
    return Problem.load(std::memory_order_relaxed) == HistoryProblem::Locked;
  }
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
  void KeepForJournal(const Change& change) {
    const std::string at =
        change.Comparison ? "" : LocalTimeText(Where.Day, change.Row.AnsweredAtMs);
    Pending.push_back({change.Comparison, change.Row, at});
  }
  bool PastGiveUp() const {
    return Stopping.load() && Clock::now().time_since_epoch().count() > GiveUpAt.load();
  }
  void CountHandled() {
    std::lock_guard<std::mutex> hold(Lock);
    ++Handled;
    Progress.notify_all();
  }

  void Apply(HistoryDatabase& db, const Change& change) {
    if (LockedOut()) {
      KeepForJournal(change);
      return;
    }
    if (!Keeping()) {
      if (!change.Comparison) ++Unwritten;
      return;
    }
    for (;;) {
      const WriteResult result =
          change.Comparison
              ? db.SetComparison(change.Row.Answer, change.Row.ComparisonPlays)
              : db.Insert(change.Row, LocalTimeText(Where.Day, change.Row.AnsweredAtMs));
      if (result == WriteResult::Written) {
        NoteWritten();
        return;
      }
      if (result == WriteResult::Failed) {
        Publish(db.Fault());
        db.Close();
        if (!change.Comparison) ++Unwritten;
        return;
      }
      // Another run or program holds the file past the busy timeout: try again, unless the end
      // is overdue; then this and what follows go to the journal.
      NoteBusy();
      if (PastGiveUp()) {
        Publish({HistoryProblem::Locked, ""});
        KeepForJournal(change);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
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

  void Run() {
    // Background work: woken by an answer, it should not take the drill's core from it.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), WriterNice);
    if (Where.OpenOnFirstWake) AwaitBegin();
    HistoryDatabase db;
    std::string why;
    if (Where.MakeDirectories && !MakeDirectories(ParentOf(Where.File), why)) {
      Publish({HistoryProblem::CannotOpen, why});
    } else {
      // What an earlier run could not write goes in first, before this run's session.
      // The opening may be tried again after the journal went in: what each try took adds up.
      db.BeforeSession([this](HistoryDatabase& open) {
        const JournalTaking taking =
            TakePending(JournalOf(Where.File), [&open](const std::vector<PendingRun>& runs) {
              return open.AddRuns(runs) == WriteResult::Written;
            });
        Taken.Answers += taking.Answers;
        Taken.DamagedLines += taking.DamagedLines;
        if (!taking.Problem.empty()) Taken.Problem = taking.Problem;
      });
      const bool opened = db.Open(Where.File, Where.StartedAt, Where.Version, [this] {
        NoteBusy();
        return !PastGiveUp();
      });
      if (opened) {
        NoteWritten();
        SessionId.store(db.Session());
        WasKept = true;
      } else {
        Publish(db.Fault());
      }
    }
    for (;;) {
      while (sem_wait(&Ready) != 0 && errno == EINTR) {
      }
      for (uint64_t head = Head.load(std::memory_order_relaxed);
           head != Tail.load(std::memory_order_acquire); ++head) {
        Apply(db, Ring[head % QueueSize]);
        Head.store(head + 1, std::memory_order_release);
        CountHandled();
      }
      if (Stopping.load() && Head.load() == Tail.load()) break;
    }
    db.Close();
    if (!Pending.empty()) {
      for (const PendingChange& change : Pending) Journaled += change.Comparison ? 0 : 1;
      const PendingRun run{SessionId.load(), Where.StartedAt, Where.Version, std::move(Pending)};
      if (!AppendPending(JournalOf(Where.File), run, JournalWhy)) {
        Unwritten += Journaled;
        Journaled = 0;
        if (JournalWhy.empty()) JournalWhy = "it could not be written";
      }
    }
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
    // The writer goes on alone until the process ends; what it has not written is lost.
    line("history: " + Answers(s.Tail.load() - s.Head.load()) +
         " still waiting when Tonaril ended were not written to " + file +
         " (another program held it)");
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
  const HistoryProblem problem = s.Problem.load(std::memory_order_acquire);
  if (problem == HistoryProblem::Locked) {
    if (s.Journaled > 0)
      line("history: " + Answers(s.Journaled) + " waited for " + file +
           ", locked by another program, until the end; they are kept in " + journal +
           " and go into the history at the next start");
    if (s.Unwritten > 0)
      line("history: " + Answers(s.Unwritten) + " could not be written to " + file +
           " (locked by another program) nor kept in " + journal + " (" + s.JournalWhy + ")");
  } else if (problem != HistoryProblem::None) {
    std::string text = "history not kept: " + Explain(s.Fault, file);
    if (s.WasKept && s.Unwritten > 0)
      text += "; " + Answers(s.Unwritten) + " of this run are not in it";
    line(text);
  } else if (s.Unwritten > 0) {
    line("history: " + Answers(s.Unwritten) + " could not be written to " + file +
         " in time (another program held it)");
  }
  if (const uint64_t dropped = s.Dropped.load(); dropped > 0) {
    line("history: " + Answers(dropped) + " came faster than " + file +
         " could take them and were not kept");
  }
  return report;
}

}  // namespace host
