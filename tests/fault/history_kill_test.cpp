// Two runs keep their answers in one history file at once, and one of them is killed with SIGKILL
// in the middle: every answer of the run that ends is in the file, the killed run lost at most the
// answer in flight, and the file passes SQLite's integrity check. Several rounds share the file, so
// each round also opens a file a killed run left behind. And a run killed while another program
// holds the file locked (from before its start, or from a moment during it) lost at most the answer
// in flight too: the journal has the others, and the next run adds them.
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int Rounds = 6;
constexpr int Answers = 240;

struct DrillRun {
  pid_t Pid = -1;
  std::FILE* Out = nullptr;
  long long Session = 0;
  std::vector<std::string> Handed;  // "N QUESTION ANSWER" of each answer handed over
  bool Done = false;

  // Reads one line; false at the end.
  bool ReadLine() {
    char line[256];
    if (!std::fgets(line, sizeof line, Out)) return false;
    std::string text(line);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    if (text.rfind("session ", 0) == 0) Session = std::atoll(text.c_str() + 8);
    if (text.rfind("answer ", 0) == 0) Handed.push_back(text.substr(7));
    if (text == "done") Done = true;
    return true;
  }
};

DrillRun Start(const std::string& file, int answers = Answers, bool locked = false) {
  int fds[2];
  DrillRun run;
  if (::pipe2(fds, O_CLOEXEC) != 0) return run;
  run.Pid = ::fork();
  if (run.Pid == 0) {
    ::dup2(fds[1], STDOUT_FILENO);
    ::execl(TONARIL_HISTORY_DRILL, TONARIL_HISTORY_DRILL, file.c_str(),
            std::to_string(answers).c_str(), locked ? "locked" : static_cast<char*>(nullptr),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  run.Out = ::fdopen(fds[0], "r");
  return run;
}

int Wait(DrillRun& run) {
  while (run.ReadLine()) {
  }
  std::fclose(run.Out);
  int status = 0;
  ::waitpid(run.Pid, &status, 0);
  return status;
}

// The answers of a session, or with apart those of every session but session and apart.
std::vector<std::string> Stored(const std::string& file, long long session, long long apart = 0) {
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db,
                     apart > 0 ? "SELECT answer || ' ' || question_note || ' ' || answer_note FROM "
                                 "answers WHERE session NOT IN (?, ?) ORDER BY id"
                               : "SELECT answer || ' ' || question_note || ' ' || answer_note FROM "
                                 "answers WHERE session = ? ORDER BY id",
                     -1, &query, nullptr);
  sqlite3_bind_int64(query, 1, session);
  if (apart > 0) sqlite3_bind_int64(query, 2, apart);
  while (sqlite3_step(query) == SQLITE_ROW)
    rows.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
  sqlite3_finalize(query);
  sqlite3_close(db);
  return rows;
}

std::string IntegrityCheck(const std::string& file) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* query = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &query, nullptr);
  std::string result = sqlite3_step(query) == SQLITE_ROW
                           ? reinterpret_cast<const char*>(sqlite3_column_text(query, 0))
                           : sqlite3_errmsg(db);
  sqlite3_finalize(query);
  sqlite3_close(db);
  return result;
}

// Another program's hold on the history: a write transaction left open (exclusive where no one
// else has the file open).
class HeldHistory {
 public:
  explicit HeldHistory(const std::string& file) {
    sqlite3_open(file.c_str(), &Db);
    const auto take = [this](const char* mode) {
      return sqlite3_exec(Db,
                          (std::string("PRAGMA locking_mode = ") + mode +
                           "; BEGIN EXCLUSIVE; INSERT INTO sessions (started, version) VALUES "
                           "('', 'lock');")
                              .c_str(),
                          nullptr, nullptr, nullptr) == SQLITE_OK;
    };
    // The run may be in the middle of a write: tried again in its next gap, a few seconds at most
    // (a busy timeout's growing sleeps could miss every gap of a run that writes on and on).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const auto taken = [&take] { return take("EXCLUSIVE") || take("NORMAL"); };
    while (!(Held = taken()) && std::chrono::steady_clock::now() < end) {
      sqlite3_exec(Db, "ROLLBACK", nullptr, nullptr, nullptr);
      std::this_thread::yield();
    }
  }
  ~HeldHistory() { sqlite3_close_v2(Db); }
  HeldHistory(const HeldHistory&) = delete;
  HeldHistory& operator=(const HeldHistory&) = delete;
  bool Held = false;

 private:
  sqlite3* Db = nullptr;
};

class HistoryKill : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/history-kill-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    Dir = pattern;
  }
  void TearDown() override { fs::remove_all(Dir); }
  fs::path Dir;
};

TEST_F(HistoryKill, TwoRunsAtOnceOneKilledKeepEveryFinishedAnswer) {
  const std::string file = (Dir / "history.db").string();
  std::random_device seedSource;
  const unsigned seed = seedSource();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> killAfter(20, Answers - 40);

  for (int round = 0; round < Rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    DrillRun survivor = Start(file);
    DrillRun victim = Start(file);
    ASSERT_GT(survivor.Pid, 0);
    ASSERT_GT(victim.Pid, 0);
    // The victim dies once it has handed over a random number of answers.
    const size_t handedBeforeKill = static_cast<size_t>(killAfter(random));
    while (victim.Handed.size() < handedBeforeKill && victim.ReadLine()) {
    }
    ASSERT_EQ(victim.Handed.size(), handedBeforeKill) << "the victim ended early";
    ::kill(victim.Pid, SIGKILL);
    const int victimStatus = Wait(victim);
    EXPECT_TRUE(WIFSIGNALED(victimStatus) && WTERMSIG(victimStatus) == SIGKILL) << victimStatus;
    const int survivorStatus = Wait(survivor);
    ASSERT_TRUE(WIFEXITED(survivorStatus) && WEXITSTATUS(survivorStatus) == 0) << survivorStatus;
    ASSERT_TRUE(survivor.Done);
    ASSERT_EQ(survivor.Handed.size(), static_cast<size_t>(Answers));
    ASSERT_NE(survivor.Session, victim.Session);

    EXPECT_EQ(IntegrityCheck(file), "ok");
    EXPECT_EQ(Stored(file, survivor.Session), survivor.Handed);
    // The victim's answers up to the kill are there, but perhaps the one it had just handed over;
    // answers it handed over after the test stopped reading (at most one) may be there too.
    const std::vector<std::string> kept = Stored(file, victim.Session);
    ASSERT_GE(kept.size() + 1, victim.Handed.size());
    ASSERT_LE(kept.size(), victim.Handed.size() + 1);
    for (size_t i = 0; i < std::min(kept.size(), victim.Handed.size()); ++i)
      EXPECT_EQ(kept[i], victim.Handed[i]);
  }
}

TEST_F(HistoryKill, ARunKilledWhileTheFileIsLockedLosesAtMostTheAnswerInFlight) {
  // Each answer while the file is locked waits for the lock's timeout before the journal takes it.
  constexpr int LockedAnswers = 24;
  std::random_device seedSource;
  const unsigned seed = seedSource();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> killAfter(4, LockedAnswers - 4);

  for (int round = 0; round < Rounds; ++round) {
    const bool fromTheStart = round % 2 == 0;
    SCOPED_TRACE("round " + std::to_string(round) +
                 (fromTheStart ? ", locked from the start" : ", locked during the run"));
    const std::string file = (Dir / ("history-" + std::to_string(round) + ".db")).string();
    // A history with a session and no answers (on the scripted clock, answers of runs started in
    // the same second have the same times: a run without a session would be taken for it).
    DrillRun first = Start(file, 0);
    ASSERT_GT(first.Pid, 0);
    ASSERT_EQ(Wait(first), 0);
    const size_t handedBeforeKill = static_cast<size_t>(killAfter(random));
    const size_t handedBeforeLock = fromTheStart ? 0 : handedBeforeKill / 2;
    std::optional<HeldHistory> lock;
    if (fromTheStart) lock.emplace(file);
    DrillRun victim = Start(file, LockedAnswers, true);
    ASSERT_GT(victim.Pid, 0);
    while (victim.Handed.size() < handedBeforeLock && victim.ReadLine()) {
    }
    if (!fromTheStart) lock.emplace(file);
    ASSERT_TRUE(lock->Held);
    while (victim.Handed.size() < handedBeforeKill && victim.ReadLine()) {
    }
    ASSERT_EQ(victim.Handed.size(), handedBeforeKill) << "the victim ended early";
    ::kill(victim.Pid, SIGKILL);
    const int victimStatus = Wait(victim);
    EXPECT_TRUE(WIFSIGNALED(victimStatus) && WTERMSIG(victimStatus) == SIGKILL) << victimStatus;
    lock.reset();

    // The next run adds what the journal holds before its own session.
    DrillRun next = Start(file, 0);
    ASSERT_GT(next.Pid, 0);
    const int nextStatus = Wait(next);
    ASSERT_TRUE(WIFEXITED(nextStatus)) << nextStatus;
    ASSERT_GT(next.Session, 0);
    EXPECT_FALSE(fs::exists(file + ".pending"));
    EXPECT_EQ(IntegrityCheck(file), "ok");
    const std::vector<std::string> kept = Stored(file, first.Session, next.Session);
    ASSERT_GE(kept.size() + 1, victim.Handed.size());
    ASSERT_LE(kept.size(), victim.Handed.size() + 1);
    for (size_t i = 0; i < std::min(kept.size(), victim.Handed.size()); ++i)
      EXPECT_EQ(kept[i], victim.Handed[i]);
  }
}

}  // namespace
